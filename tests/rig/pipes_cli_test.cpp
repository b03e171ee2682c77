// Standard input and output and the files that are not plain files, on the command line:
// "-" for program, verify and read, a read through a symbolic link, into a FIFO and into a
// character device, and a failed read that leaves each target as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "formats/image_format.hpp"
#include "support/way_bench.hpp"

namespace cobaltine::testing {
namespace {

// The command line with standard input given.
CliRun run_with_input(const std::vector<std::string>& arguments, const std::string& input) {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input);
    cli::CliContext context{environment_of({{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}}),
                            [] { return std::make_unique<VirtualClock>(); }, out, err};
    context.in = &in;
    const int status = cli::run_command_line(arguments, context);
    return {status, out.str(), err.str()};
}

std::vector<std::string> device_arguments(const WayBench& bench, const std::string& command,
                                          const std::vector<std::string>& more) {
    std::vector<std::string> arguments{command, "--port", bench.port(), "--type", bench.type_name()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

TEST(Pipes, StandardInputIsProgrammedAndVerifiedAndAReadGoesToStandardOutput) {
    unsigned seed = 20;
    for (const Way way : every_way) {
        SCOPED_TRACE(way_name(way));
        WayBench bench(way, DeviceType::c24c02);
        const std::string image = random_bytes(bench.size(), ++seed);

        const CliRun program = run_with_input(device_arguments(bench, "program", {"-q", "-"}), image);
        ASSERT_EQ(program.status, cli::exit_done) << program.err;
        EXPECT_EQ(bench.chip(), image);
        const CliRun verify = run_with_input(device_arguments(bench, "verify", {"-q", "-"}), image);
        EXPECT_EQ(verify.status, cli::exit_done) << verify.err;
        std::string other = image;
        other[5] = static_cast<char>(~other[5]);
        EXPECT_EQ(run_with_input(device_arguments(bench, "verify", {"-q", "-"}), other).status,
                  cli::exit_device_failed);

        // Standard output holds the image alone; the progress and the outcome are on standard error.
        const CliRun read = run_with_input(device_arguments(bench, "read", {"-"}), "");
        ASSERT_EQ(read.status, cli::exit_done) << read.err;
        EXPECT_EQ(read.out, image);
        EXPECT_NE(read.err.find(": done"), std::string::npos) << read.err;
        EXPECT_NE(read.err.find("% ("), std::string::npos) << read.err;  // the progress
        EXPECT_FALSE(bench.exists("-"));

        const CliRun hex =
            run_with_input(device_arguments(bench, "read", {"-q", "--format", "ihex", "--json", "-"}), "");
        ASSERT_EQ(hex.status, cli::exit_done) << hex.err;
        EXPECT_EQ(formats::decode_image(formats::ImageFormat::ihex, hex.out, bench.size()).bytes, image);
        // A maker's marking is told beside the progress too, not in the image.
        const CliRun marked = run_with_input({"read", "--port", bench.port(), "--type", "AT24C02", "-q", "-"}, "");
        ASSERT_EQ(marked.status, cli::exit_done) << marked.err;
        EXPECT_EQ(marked.out, image);
        EXPECT_NE(marked.err.find("AT24C02"), std::string::npos) << marked.err;
        const auto json = nlohmann::json::parse(hex.err);
        EXPECT_EQ(json["file"], "-");
        EXPECT_EQ(json["status"], 0);
    }
}

TEST(Pipes, AReadThroughASymbolicLinkReplacesItsTarget) {
    const std::string image = random_bytes(256, 30);
    WayBench bench(Way::box, DeviceType::c24c02, image);
    std::filesystem::create_directory(bench.file("kept"));
    bench.write("kept/target.bin", "old");
    std::filesystem::create_symlink("kept/target.bin", bench.file("link.bin"));
    std::filesystem::create_symlink("link.bin", bench.file("link2.bin"));
    std::filesystem::create_symlink("kept/new.bin", bench.file("dangling.bin"));
    for (const char* name : {"link.bin", "link2.bin", "dangling.bin"}) {
        SCOPED_TRACE(name);
        bench.write("kept/target.bin", "old");
        ASSERT_EQ(bench.device("read", {bench.file(name)}).status, cli::exit_done);
        EXPECT_TRUE(std::filesystem::is_symlink(bench.file(name)));
        EXPECT_EQ(bench.read(name), image);
    }
    EXPECT_EQ(bench.read("kept/new.bin"), image);
    // Nothing is left beside the target or the links.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(bench.file("kept")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new.bin", "target.bin"}));
}

TEST(Pipes, AReadIntoAFifoOrACharacterDeviceWritesIntoIt) {
    const std::string image = random_bytes(2048, 40);
    WayBench bench(Way::fast_box, DeviceType::c24c16, image);
    ASSERT_EQ(::mkfifo(bench.file("pipe").c_str(), 0600), 0);
    std::string came;
    std::thread reader([&] {
        const int fd = ::open(bench.file("pipe").c_str(), O_RDONLY | O_CLOEXEC);  // waits for the writer
        char buffer[512];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) came.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    const CliRun read = bench.device("read", {bench.file("pipe")});
    reader.join();
    ASSERT_EQ(read.status, cli::exit_done) << read.err;
    EXPECT_EQ(came, image);
    struct stat st {};
    ASSERT_EQ(::stat(bench.file("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    EXPECT_EQ(bench.device("read", {"/dev/null"}).status, cli::exit_done);
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(Pipes, AFailedReadLeavesEveryTargetAsItWas) {
    WayBench bench(Way::box, DeviceType::c24c02);
    std::filesystem::create_directory(bench.file("kept"));
    bench.write("kept/target.bin", "old");
    std::filesystem::create_symlink("kept/target.bin", bench.file("link.bin"));
    ASSERT_EQ(::mkfifo(bench.file("pipe").c_str(), 0600), 0);
    // Open for reading without a wait, so that whatever a writer left there would show.
    const int fd = ::open(bench.file("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto failed_read = [&](const std::string& target) {
        return run_cli({"read", "--port", "COM1", "--type", "24c02", "-q", target});  // leads nowhere
    };
    for (const std::string& target : {bench.file("link.bin"), bench.file("pipe"), std::string("-")}) {
        SCOPED_TRACE(target);
        const CliRun read = failed_read(target);
        EXPECT_NE(read.status, cli::exit_done);
        EXPECT_EQ(read.out, "");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(bench.file("link.bin")));
    EXPECT_EQ(bench.read("kept/target.bin"), "old");
    char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 0);  // nothing came
    ::close(fd);
}

}  // namespace
}  // namespace cobaltine::testing
