// The real program on the repair bench, on the built-in box and on a model place: an image
// through a pipe into program and verify and out of read, and a backup the program keeps
// before a write, listed and programmed back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/exit_status.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

std::string random_image(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

TEST(RepairBenchE2e, PipesAndABackupOnTheBoxAndOnAModel) {
    const std::string bin = e2e::bin_path("cobaltine");
    for (const char* place : {"sim:timing=fast,chip=24c02,image=", "i2c:model,chip=24c02,image="}) {
        SCOPED_TRACE(place);
        TempDir dir;
        const std::string old_chip = random_image(256, 1);
        const std::string image = random_image(256, 2);
        dir.write("chip.bin", old_chip);
        dir.write("image.bin", image);
        const std::string port = place + dir.file("chip.bin");
        const std::vector<std::pair<std::string, std::string>> environment{
            {"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}, {"XDG_STATE_HOME", dir.file("state")}};
        const auto shell = [&](const std::string& line) { return run_command("/bin/sh", {"-c", line}, environment); };
        const std::string device = " -p " + quoted(port) + " -t 24c02 -q ";

        const CommandOutcome program =
            shell(quoted(bin) + " program -" + device + "< " + quoted(dir.file("image.bin")));
        ASSERT_EQ(program.status, exit_done) << program.err;
        EXPECT_EQ(dir.read("chip.bin"), image);
        EXPECT_EQ(shell("cat " + quoted(dir.file("image.bin")) + " | " + quoted(bin) + " verify -" + device).status,
                  exit_done);
        const CommandOutcome read = shell(quoted(bin) + " read -" + device + "| cat > " + quoted(dir.file("out.bin")));
        ASSERT_EQ(read.status, exit_done) << read.err;
        EXPECT_EQ(dir.read("out.bin"), image);
        EXPECT_NE(read.err.find(": done"), std::string::npos) << read.err;

        // The program kept the old chip before it wrote, and takes it back.
        const CommandOutcome listed = run_command(bin, {"backups", "--json"}, environment);
        ASSERT_EQ(listed.status, exit_done) << listed.err;
        const auto backups = nlohmann::json::parse(listed.out)["backups"];
        ASSERT_EQ(backups.size(), 1u) << listed.out;
        EXPECT_TRUE(backups[0]["intact"]);
        const std::string backup = backups[0]["file"];
        ASSERT_EQ(run_command(bin, {"program", backup, "-p", port, "-t", "24c02", "-q"}, environment).status,
                  exit_done);
        EXPECT_EQ(dir.read("chip.bin"), old_chip);
    }
}

}  // namespace
}  // namespace cobaltine::testing
