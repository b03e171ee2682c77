// The command line on the in-process box and virtual clocks: the same bytes as the menu's
// commands, round trips through every format, malformed files that touch nothing, the
// difference list, Ctrl+C and the exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/device_types.hpp"
#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "formats/image_format.hpp"
#include "link/plain_transport.hpp"
#include "support/cli_run.hpp"
#include "support/device_rig.hpp"
#include "support/log_line.hpp"
#include "support/mapped_session.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

std::string pattern(DeviceType type) {
    return byte_pattern(static_cast<std::size_t>(device_type_info(type).end_address + 1), 7, 3);
}

// A folder with the chip's image and the box log; the command line runs on virtual clocks.
class CliBench {
public:
    explicit CliBench(DeviceType type, std::string chip = {}) : type_(type) {
        chip.resize(size(), '\xFF');
        dir_.write("chip.bin", chip);
    }

    std::size_t size() const { return static_cast<std::size_t>(device_type_info(type_).end_address + 1); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, std::string_view bytes) const { dir_.write(name, bytes); }
    std::string read(const std::string& name) const { return dir_.read(name); }
    bool exists(const std::string& name) const { return dir_.exists(name); }
    std::string chip() const { return dir_.read("chip.bin"); }

    // The box on the bench's chip, with more options after a comma.
    std::string box(const std::string& more = {}) const {
        return "sim:timing=fast,chip=" + chip_name(type_) + ",image=" + file("chip.bin") + ",log=" + file("box.log") +
               (more.empty() ? "" : "," + more);
    }
    std::string type_name() const { return chip_name(type_); }

    CliRun run(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment = {},
               std::function<bool()> interrupted = {}) const {
        return run_cli(arguments, std::move(environment), std::move(interrupted));
    }

    // A device subcommand on the bench's box, quiet.
    CliRun device(const std::string& command, const std::vector<std::string>& more = {}) const {
        std::vector<std::string> arguments{command, "--port", box(), "--type", type_name(), "-q"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run(arguments);
    }

    // The box log without the time stamps.
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::istringstream in(exists("box.log") ? read("box.log") : std::string());
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }

private:
    DeviceType type_;
    TempDir dir_{"cobaltine-cli"};
};

struct PassCase {
    const char* command;
    const char* menu_choice;
    bool chip_holds_pattern;  // else erased
    bool takes_file;
};

// After the mode, the command line sends exactly what the menu command sends after its "T":
// the hardware check, then the pass. Both address classes, blocks past 256 included.
TEST(CommandLine, EachPassSendsTheMenuCommandsBytes) {
    const PassCase passes[] = {{"blank", "B", false, false}, {"read", "R", true, true},   {"program", "P", false, true},
                               {"erase", "E", true, false},  {"verify", "V", true, true}, {"dump", "D", true, false}};
    for (const DeviceType type : {DeviceType::c24c04, DeviceType::c24c32}) {
        for (const PassCase& pass : passes) {
            SCOPED_TRACE(std::string(pass.command) + " " + chip_name(type));
            const std::string data = pattern(type);
            const std::string chip = pass.chip_holds_pattern ? data : std::string();

            DeviceRig menu({.type = type, .chip = chip});
            menu.rig.set_buffer(data);
            menu.run(pass.menu_choice);

            CliBench bench(type, chip);
            bench.write("image.bin", data);
            std::vector<std::string> file;
            if (pass.takes_file)
                file.push_back(bench.file(pass.command == std::string("read") ? "out.bin" : "image.bin"));
            // The pass alone: its type check's reads come before it (TypeCheckReadsBeforeThePass).
            file.emplace_back("--force");
            const CliRun run = bench.device(pass.command, file);
            EXPECT_EQ(run.status, cli::exit_done) << run.err;

            std::vector<std::string> log = bench.log();
            ASSERT_FALSE(log.empty());
            const bool two_byte = device_type_info(type).addressing == AddressingClass::two_byte;
            EXPECT_EQ(log.front(), two_byte ? sent('T', 0x01).no_answer() : sent('T', 0x00).no_answer());
            log.erase(log.begin());
            EXPECT_EQ(log, menu.run_log());
        }
    }
}

// A box that says hello at the hardware check gets what the menu command sends it over the
// fast link, and the JSON says which link the pass went over; one that does not hears the
// plain commands.
TEST(CommandLine, TakesTheMenusFastLinkWithABoxThatSpeaksIt) {
    const PassCase passes[] = {{"blank", "B", false, false}, {"read", "R", true, true},   {"program", "P", false, true},
                               {"erase", "E", true, false},  {"verify", "V", true, true}, {"dump", "D", true, false}};
    for (const bool box_speaks_it : {true, false}) {
        for (const PassCase& pass : passes) {
            SCOPED_TRACE(std::string(pass.command) + (box_speaks_it ? " fast" : " plain"));
            const DeviceType type = DeviceType::c24c16;
            const std::string data = pattern(type);
            const std::string chip = pass.chip_holds_pattern ? data : std::string();

            DeviceRig menu({.type = type, .box_options = box_speaks_it ? "fast" : "", .chip = chip});
            menu.rig.set_buffer(data);
            menu.run(pass.menu_choice);

            CliBench bench(type, chip);
            bench.write("image.bin", data);
            std::vector<std::string> arguments{pass.command, "--port",          bench.box(box_speaks_it ? "fast" : ""),
                                               "--type",     bench.type_name(), "-q",
                                               "--force"};
            if (pass.takes_file)
                arguments.push_back(bench.file(pass.command == std::string("read") ? "out.bin" : "image.bin"));
            // Without it the fast link reads each page before it writes the ones that differ.
            if (pass.command == std::string("program") || pass.command == std::string("erase"))
                arguments.push_back("--every-page");
            if (pass.command != std::string("dump") && pass.command != std::string("erase"))
                arguments.push_back("--json");
            const CliRun run = bench.run(arguments);
            EXPECT_EQ(run.status, cli::exit_done) << run.err;
            if (pass.command == std::string("read")) {
                EXPECT_EQ(bench.read("out.bin"), data);
            }
            if (pass.command == std::string("program")) {
                EXPECT_EQ(bench.chip(), data);
            }
            if (arguments.back() == "--json") {
                EXPECT_EQ(nlohmann::json::parse(run.out)["ports"][0]["link"], box_speaks_it ? "fast" : "plain");
            }

            std::vector<std::string> log = bench.log();
            ASSERT_GE(log.size(), 1U);
            EXPECT_EQ(log[0], sent('T', 0x00).no_answer());
            log.erase(log.begin());
            EXPECT_EQ(log, menu.run_log());
        }
    }
}

TEST(CommandLine, ProgramThenReadGivesTheBytesBackInEveryFormat) {
    for (const DeviceType type : {DeviceType::c24c00, DeviceType::c24c16, DeviceType::c24c32, DeviceType::c24c256}) {
        for (const auto& [format, extension] :
             {std::pair{formats::ImageFormat::bin, ".bin"}, std::pair{formats::ImageFormat::ihex, ".hex"},
              std::pair{formats::ImageFormat::srec, ".s19"}}) {
            SCOPED_TRACE(chip_name(type) + extension);
            CliBench bench(type);
            const std::string data = pattern(type);
            bench.write(std::string("in") + extension, formats::encode_image(format, data));
            const CliRun program = bench.device("program", {bench.file(std::string("in") + extension)});
            ASSERT_EQ(program.status, cli::exit_done) << program.err;
            EXPECT_EQ(bench.chip(), data);
            const CliRun read = bench.device("read", {bench.file(std::string("out") + extension)});
            ASSERT_EQ(read.status, cli::exit_done) << read.err;
            EXPECT_EQ(formats::decode_image(format, bench.read(std::string("out") + extension), bench.size()).bytes,
                      data);
        }
    }
}

// A malformed file is refused before any port is opened: no box comes up, no byte goes out.
TEST(CommandLine, MalformedFilesTouchNothing) {
    struct Case {
        const char* name;
        const char* content;
        const char* error;
    };
    const Case cases[] = {
        {"bad_checksum.hex", ":0300300002337A1F\n:00000001FF\n", "line 1: bad checksum"},
        {"bad_length.hex", ":00000001FF\n", ""},
        {"bad_length2.hex", ":020000000102FB\n:10000000AABB8B\n:00000001FF\n", "line 2: bad length"},
        {"odd_digits.hex", ":0300300002337A1\n", "line 1: odd number of hex digits"},
        {"past_end.hex", ":0200FF00AABB9A\n:00000001FF\n",
         "line 1: record at 00FFh to 0100h lies past the device's end"},
        {"unknown_type.hex", ":00000006FA\n:00000001FF\n", "line 1: unknown record type 06h"},
        {"bad_checksum.srec", "S1050000AABB94\nS9030000FC\n", "line 1: bad checksum"},
        {"bad_length.srec", "S1060000AABB95\nS9030000FC\n", "line 1: bad length"},
        {"odd_digits.s19", "S1050000AABB9\nS9030000FC\n", "line 1: odd number of hex digits"},
        {"past_end.mot", "S9030000FC\nS10500FFAABB96\n", "line 2: text after the end record"},
        {"past_end2.mot", "S10500FFAABB96\nS9030000FC\n", "line 1: record at 00FFh"},
        {"unknown_type.srec", "S4030000FC\nS9030000FC\n", "line 1: unknown record type S4"},
        {"too_long.bin", "", "the file holds 257 bytes, the device only 256"},
    };
    for (const Case& c : cases) {
        if (std::string(c.error).empty()) continue;  // a valid file, kept only to show the table's shape
        SCOPED_TRACE(c.name);
        CliBench bench(DeviceType::c24c02, "chip");
        bench.write(c.name, std::string(c.name) == "too_long.bin" ? std::string(257, 'x') : std::string(c.content));
        for (const char* command : {"program", "verify"}) {
            const CliRun run = bench.device(command, {bench.file(c.name)});
            EXPECT_EQ(run.status, cli::exit_file_or_port);
            EXPECT_NE(run.err.find(bench.file(c.name) + ": " + c.error), std::string::npos) << run.err;
            EXPECT_TRUE(run.out.empty());
        }
        EXPECT_FALSE(bench.exists("box.log"));
        EXPECT_EQ(bench.chip().substr(0, 4), "chip");
    }
}

// An S-record with neither an end record nor a count (as srec_cat writes it with the count
// turned off) is refused as maybe cut short; --allow-unterminated takes it and warns that a
// file cut short would look the same.
TEST(CommandLine, AnUnterminatedSrecordIsTakenOnlyWhenAllowed) {
    CliBench bench(DeviceType::c24c02, std::string(256, '\xFF'));
    bench.write("open.srec", "S00600004844521B\nS1050000AABB95\n");
    const std::string wanted = std::string("\xAA\xBB") + std::string(254, '\xFF');
    const std::string refused = bench.file("open.srec") + ": no end record (S7, S8 or S9) and no count";
    const std::string warned = "cobaltine: warning: " + bench.file("open.srec") +
                               ": neither an end record nor a count: taken as it is (--allow-unterminated), though a "
                               "file cut short cannot be told from it\n";
    for (const char* command : {"program", "verify"}) {
        SCOPED_TRACE(command);
        const CliRun plain = bench.device(command, {bench.file("open.srec")});
        EXPECT_EQ(plain.status, cli::exit_file_or_port) << plain.err;
        EXPECT_NE(plain.err.find(refused), std::string::npos) << plain.err;
        const CliRun allowed = bench.device(command, {bench.file("open.srec"), "--allow-unterminated"});
        EXPECT_EQ(allowed.status, cli::exit_done) << allowed.err;
        EXPECT_NE(allowed.err.find(warned), std::string::npos) << allowed.err;
        EXPECT_EQ(bench.chip(), wanted);
    }
    // A whole file says nothing more for it.
    bench.write("whole.srec", "S1050000AABB95\nS9030000FC\n");
    const CliRun whole = bench.device("verify", {bench.file("whole.srec"), "--allow-unterminated"});
    EXPECT_EQ(whole.status, cli::exit_done);
    EXPECT_EQ(whole.err.find("warning"), std::string::npos) << whole.err;
    // The option is only where a file is read.
    EXPECT_EQ(bench.device("read", {bench.file("out.srec"), "--allow-unterminated"}).status, cli::exit_usage);
}

// Files that are no image are refused before a byte of them is read: a FIFO (whose open
// would block) and files far larger than any image of the device (sparse here, so reading
// them would take minutes and gigabytes).
TEST(CommandLine, FilesThatAreNoImageAreRefusedUnread) {
    CliBench bench(DeviceType::c24c02, "chip");
    ASSERT_EQ(::mkfifo(bench.file("fifo.bin").c_str(), 0600), 0);
    constexpr auto huge = std::uintmax_t{4} << 30;
    for (const char* name : {"huge.bin", "huge.hex"}) {
        bench.write(name, "");
        std::filesystem::resize_file(bench.file(name), huge);
    }
    const std::pair<const char*, std::string> cases[] = {
        {"fifo.bin", "not a regular file"},
        {"huge.bin", "the file holds 4294967296 bytes, the device only 256"},
        {"huge.hex", "the file holds 4294967296 bytes, more than any ihex image of the device"},
    };
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        const CliRun run = bench.device("program", {bench.file(name)});
        EXPECT_EQ(run.status, cli::exit_file_or_port);
        EXPECT_NE(run.err.find(bench.file(name) + ": " + error), std::string::npos) << run.err;
    }
    EXPECT_FALSE(bench.exists("box.log"));
}

TEST(CommandLine, VerifyListsEveryDifference) {
    const std::string data = pattern(DeviceType::c24c02);
    std::string stuck = "stuck=";
    for (int a = 10; a < 35; ++a)
        stuck += (a > 10 ? ";" : "") + std::to_string(a) + ":" + std::to_string((a * 7 + 4) & 0xFF);
    CliBench bench(DeviceType::c24c02, data);
    bench.write("image.bin", data);
    const std::vector<std::string> base{"verify", bench.file("image.bin"), "--port", bench.box(stuck), "-t", "24c02",
                                        "-q"};

    const CliRun first = bench.run(base);
    EXPECT_EQ(first.status, cli::exit_device_failed);
    EXPECT_NE(first.out.find("25 differences, the first at 000Ah"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("  000Ah: read 4Ah, expected 49h\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("  001Dh: read CFh, expected CEh\n  ... 5 more (--all lists every one)\n"),
              std::string::npos)
        << first.out;

    std::vector<std::string> all = base;
    all.push_back("--all");
    const CliRun every = bench.run(all);
    EXPECT_NE(every.out.find("  0022h: read F2h, expected F1h\n"), std::string::npos) << every.out;
    EXPECT_EQ(every.out.find("more"), std::string::npos);

    std::vector<std::string> json = base;
    json.push_back("--json");
    const nlohmann::json object = nlohmann::json::parse(bench.run(json).out);
    EXPECT_EQ(object["status"], cli::exit_device_failed);
    EXPECT_EQ(object["ports"][0]["differences"], 25);
    EXPECT_EQ(object["ports"][0]["difference_list"].size(), 25u);
    EXPECT_EQ(object["ports"][0]["difference_list"][0],
              (nlohmann::json{{"address", 10}, {"read", 74}, {"expected", 73}}));
}

// Ctrl+C is looked at once each address is done: the pass ends there, says where, sends
// nothing more, and a read writes no file.
TEST(CommandLine, InterruptStopsBetweenTwoAddresses) {
    CliBench bench(DeviceType::c24c04);
    int looks = 0;
    const CliRun run = bench.run({"read", bench.file("out.bin"), "--port", bench.box(), "-t", "24c04", "-q"}, {},
                                 [&looks] { return ++looks > 300; });
    EXPECT_EQ(run.status, cli::exit_interrupted);
    EXPECT_NE(run.err.find("stopped at 012Dh (Ctrl+C), 301 of 512 addresses done"), std::string::npos) << run.err;
    EXPECT_FALSE(bench.exists("out.bin"));
    const std::vector<std::string> log = bench.log();
    EXPECT_EQ(log.back().substr(0, 5), "52 2C");  // address 012Ch was the last one read
}

TEST(CommandLine, ExitStatuses) {
    CliBench bench(DeviceType::c24c02, "\x12");
    bench.write("image.bin", pattern(DeviceType::c24c02));
    const std::string box = bench.box();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* err;  // a part of standard error
    };
    const std::vector<Case> cases{
        {{"erase", "-p", box, "-t", "24c02"}, cli::exit_done, ""},
        {{"blank", "-p", box, "-t", "24c02"}, cli::exit_done, ""},
        {{"program", bench.file("image.bin"), "-p", bench.box("stuck=5:0"), "-t", "24c02"},
         cli::exit_device_failed,
         ""},
        {{"verify", bench.file("image.bin"), "-p", box, "-t", "24c02"}, cli::exit_device_failed, ""},
        {{"program", bench.file("image.bin"), "-p", box}, cli::exit_usage, "--type is required"},
        {{"info", "-p", box, "-t", "24c99"}, cli::exit_usage, "24c99"},
        {{"read", "x", "--bogus", "-t", "24c02"}, cli::exit_usage, "--bogus"},
        {{"read", "x.bin", "-p", box, "-p", box, "-t", "24c02"}, cli::exit_usage, "one --port at a time"},
        {{"info", "-p", "sim:bogus", "-t", "24c02"}, cli::exit_usage, "--port sim:bogus"},
        {{"program", "-p", box, "-t", "24c02"}, cli::exit_usage, "FILE is required"},
        {{"info", "-p", "sim:silent", "-t", "24c02"}, cli::exit_no_box, "no box answered"},
        {{"info", "-p", "sim:lines=off", "-t", "24c02"}, cli::exit_no_box, "Device timeout"},
        {{"info", "-t", "24c02"}, cli::exit_no_box, "no box found on COM1 or COM2"},
        {{"verify", bench.file("missing.bin"), "-p", box, "-t", "24c02"},
         cli::exit_file_or_port,
         "missing.bin: No such file"},
        {{"info", "-p", "COM2", "-t", "24c02"}, cli::exit_file_or_port, "COM2: leads nowhere"},
        {{"info", "-p", bench.file("no-such-device"), "-t", "24c02"}, cli::exit_file_or_port, "Device unavailable"},
        {{"read", bench.file("no/such/dir/x.bin"), "-p", box, "-t", "24c02"}, cli::exit_file_or_port, "x.bin"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += a + " ";
        SCOPED_TRACE(line);
        const CliRun run = bench.run(c.arguments, {{"COBALTINE_COM1", "sim:lines=off"}, {"COBALTINE_COM2", "none"}});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

// Under --json every run that fails before the work answers with one object too: the
// status and the message, as standard error gives it.
TEST(CommandLine, JsonAnswersEveryFailure) {
    CliBench bench(DeviceType::c24c02);
    const std::string box = bench.box();
    struct Case {
        std::vector<std::string> arguments;
        ExitStatus status;
        const char* message;  // a part of it
    };
    const std::vector<Case> cases{
        {{"verify", bench.file("missing.bin"), "-p", box, "-t", "24c02"},
         cli::exit_file_or_port,
         "missing.bin: No such file"},
        {{"read", bench.file("no/such/dir/x.bin"), "-p", box, "-t", "24c02"}, cli::exit_file_or_port, "x.bin"},
        {{"read", "x.bin", "--bogus", "-t", "24c02"}, cli::exit_usage, "--bogus"},
        {{"blank", "-p", box}, cli::exit_usage, "--type is required"},
        {{"blank", "-p", "sim:bogus", "-t", "24c02"}, cli::exit_usage, "--port sim:bogus"},
        {{"blank", "-t", "24c02"}, cli::exit_no_box, "no box found on COM1 or COM2"},
        {{"ports", "-p", "sim:bogus"}, cli::exit_usage, "--port sim:bogus"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--json");
        SCOPED_TRACE(arguments.front() + " " + c.message);
        const CliRun run = bench.run(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        const nlohmann::json object = nlohmann::json::parse(run.out);
        EXPECT_EQ(object["status"], c.status);
        EXPECT_EQ(object["command"], arguments.front());
        EXPECT_NE(object["message"].get<std::string>().find(c.message), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// A read that missed answers leaves the older file as it was and no temporary beside it.
TEST(CommandLine, AReadWithMissingAnswersKeepsTheOlderFile) {
    CliBench bench(DeviceType::c24c02, pattern(DeviceType::c24c02));
    bench.write("out.bin", "older");
    const std::string port = bench.box("drop=4");
    const CliRun run = bench.run({"read", bench.file("out.bin"), "-p", port, "-t", "24c02", "--json"});
    EXPECT_EQ(run.status, cli::exit_device_failed) << run.err;
    EXPECT_EQ(bench.read("out.bin"), "older");
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(bench.file("out.bin")).parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"box.log", "chip.bin", "out.bin"}));

    EXPECT_EQ(nlohmann::json::parse(run.out)["message"], bench.file("out.bin") + " not written");
}

// A read's temporary follows the menu's outputs: a killed run's leftover in the folder goes,
// one that a live run holds stays, and the read's own is gone once the file is there.
TEST(CommandLine, AReadRemovesTheTemporariesOfKilledRunsOnly) {
    CliBench bench(DeviceType::c24c02, pattern(DeviceType::c24c02));
    const std::string killed = ".out.bin.cobaltine-tmp-Ab12Cd";
    const std::string live = ".other.bin.cobaltine-tmp-Ef34Gh";
    bench.write(killed, "");
    bench.write(live, "");
    const int holder = ::open(bench.file(live).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(bench.device("read", {bench.file("out.bin")}).status, cli::exit_done);
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(bench.file("out.bin")).parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{live, "box.log", "chip.bin", "out.bin"}));
    EXPECT_EQ(bench.read("out.bin"), pattern(DeviceType::c24c02));
    ::close(holder);
}

// Standard error tells the cause before what it meant for the file, and the cause once: the
// progress line only ends.
TEST(CommandLine, TheCauseComesFirstAndOnce) {
    CliBench bench(DeviceType::c24c02);
    const CliRun run = bench.run({"read", bench.file("out.bin"), "-p", "sim:silent", "-t", "24c02"});
    EXPECT_EQ(run.status, cli::exit_no_box);
    EXPECT_EQ(run.err, "sim:silent: failed\ncobaltine: sim:silent: no box answered\ncobaltine: " +
                           bench.file("out.bin") + " not written\n");
}

// info and ports tell whether the box speaks the fast link: its answer to "N" is the hello.
TEST(CommandLine, InfoAndPortsSayWhetherTheBoxSpeaksTheFastLink) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        const std::string port = fast ? "sim:fast,version=V" : "sim:version=V";
        const CliRun info = CliBench(DeviceType::c24c02).run({"info", "-p", port, "-t", "24c02"});
        EXPECT_EQ(info.status, cli::exit_done) << info.err;
        EXPECT_NE(info.out.find(fast ? "\nFast link: yes\n" : "\nFast link: no\n"), std::string::npos) << info.out;

        const CliRun json = CliBench(DeviceType::c24c02).run({"ports", "-p", port, "--json"});
        EXPECT_EQ(nlohmann::json::parse(json.out)["ports"][0]["fast_link"], fast) << json.out;
        const CliRun text = CliBench(DeviceType::c24c02).run({"ports", "-p", port});
        EXPECT_NE(text.out.find(fast ? "speaks the fast link" : "plain commands only"), std::string::npos) << text.out;
    }
}

// As at start-up: the first of COM1 and COM2 whose lines show the box.
TEST(CommandLine, WithoutAPortTheFirstBoxOnCom1OrCom2) {
    const CliRun run =
        CliBench(DeviceType::c24c02)
            .run({"info", "-t", "24c02"}, {{"COBALTINE_COM1", "sim:lines=off"}, {"COBALTINE_COM2", "sim:version=two"}});
    EXPECT_EQ(run.status, cli::exit_done) << run.err;
    EXPECT_EQ(run.out, "Firmware: two\nType: 24C02 (256 bytes)\nFast link: no\n");
}

TEST(CommandLine, DumpPrintsTheMenusLayout) {
    CliBench bench(DeviceType::c24c00, std::string("Hello, 24C00!\x00\x1A", 15));
    const CliRun run = bench.device("dump", {});
    EXPECT_EQ(run.status, cli::exit_done) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "0000 - 48 65 6C 6C 6F 2C 20 32  34 43 30 30 21 00 1A FF   Hello, 24C00!...\n");

    const CliRun silent = bench.run({"dump", "-p", bench.box("drop=4"), "-t", "24c00", "-q", "--force"});
    EXPECT_EQ(silent.out.substr(0, 22), "0000 - 48 -- -- -- -- ");
}

// Line for line what the menu's device display shows: a whole 24C01, bytes of every kind.
TEST(CommandLine, DumpLinesAreTheMenusRows) {
    std::string chip;
    for (int i = 0; i < 128; ++i) chip += static_cast<char>((i * 37 + 5) & 0xFF);
    DeviceRig menu({.type = DeviceType::c24c01, .chip = chip});
    menu.run("D");
    const CliRun run = CliBench(DeviceType::c24c01, chip).device("dump");
    std::istringstream lines(run.out.substr(0, run.out.rfind(": CRC-32 ")));  // the lines before the checksums
    int row = 2;
    for (std::string line; std::getline(lines, line) && line.find(" - ") == 4; ++row)
        EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), menu.row(row));  // the screen's rows end trimmed
    EXPECT_EQ(row, 2 + 8);
}

TEST(CommandLine, JsonTellsWhatWasFound) {
    CliBench bench(DeviceType::c24c02, "\xFF\xFF\x5A");
    const nlohmann::json blank = nlohmann::json::parse(bench.device("blank", {"--json"}).out);
    EXPECT_EQ(blank["status"], cli::exit_device_failed);
    EXPECT_EQ(blank["type"], "24C02");
    EXPECT_EQ(blank["ports"][0]["blank"], false);
    EXPECT_EQ(blank["ports"][0]["first_not_blank"], 2);
    EXPECT_EQ(blank["ports"][0]["answer"], 0x5A);

    bench.write("image.bin", pattern(DeviceType::c24c02));
    const std::vector<std::string> program{
        "program", bench.file("image.bin"), "-p", bench.box("stuck=7:0"), "-t", "24c02", "-q", "--json"};
    const nlohmann::json failed = nlohmann::json::parse(bench.run(program).out);
    EXPECT_EQ(failed["status"], cli::exit_device_failed);
    EXPECT_EQ(failed["format"], "bin");
    EXPECT_EQ(failed["ports"][0]["addresses_done"], 7);
    EXPECT_EQ(failed["ports"][0]["write_error"], (nlohmann::json{{"address", 7}, {"read", 0}, {"expected", 52}}));

    bench.write("image.hex", formats::encode_image(formats::ImageFormat::ihex, pattern(DeviceType::c24c02)));
    const nlohmann::json read = nlohmann::json::parse(bench.device("read", {bench.file("copy.srec"), "--json"}).out);
    EXPECT_EQ(read["status"], cli::exit_done);
    EXPECT_EQ(read["format"], "srec");
    EXPECT_EQ(read["ports"][0]["missing"], 0);
}

TEST(CommandLine, PortsTellsWhatEachPortLeadsTo) {
    TempDir dir;
    dir.write("plain-file", "x");
    std::ostringstream out;
    std::ostringstream err;
    const CliRun run = CliBench(DeviceType::c24c02)
                           .run({"ports", "--json", "-p", "COM1", "-p", "COM2", "-p", dir.file("gone"), "-p",
                                 dir.file("plain-file"), "-p", "sim:lines=off", "-p", "sim:silent"},
                                {{"COBALTINE_COM1", "sim:version=V\x1b]2;x"}, {"COBALTINE_COM2", "none"}});
    EXPECT_EQ(run.status, cli::exit_done) << run.err;
    const nlohmann::json ports = nlohmann::json::parse(run.out)["ports"];
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(ports[0]["mapping"], "sim:version=V\x1b]2;x");
    EXPECT_EQ(ports[0]["found"], "box");
    EXPECT_EQ(ports[0]["firmware"], "V\\x1B]2;x");  // no escape sequence reaches a terminal
    EXPECT_EQ(ports[1]["found"], "unmapped");
    EXPECT_EQ(ports[2]["found"], "missing_device");
    EXPECT_EQ(ports[3]["found"], "no_controller");
    EXPECT_EQ(ports[4]["found"], "no_box");
    EXPECT_EQ(ports[5]["found"], "no_answer");

    const CliRun none =
        CliBench(DeviceType::c24c02).run({"ports"}, {{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "sim:absent"}});
    EXPECT_EQ(none.status, cli::exit_no_box);
    EXPECT_NE(none.out.find("COM1  none        leads nowhere\n"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("COM2  sim:absent  no serial controller\n"), std::string::npos) << none.out;
}

// A port that another program holds (here by flock) is in use: the command line says so in
// those words, not as the system's "Permission denied", and ends with the port's status; the
// survey finds it in use.
TEST(CommandLine, APortHeldByAnotherProgramIsInUse) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    const int holder = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    const CliRun info = CliBench(DeviceType::c24c02).run({"info", "-p", slave, "-t", "24c02"});
    EXPECT_EQ(info.status, cli::exit_file_or_port) << info.err;
    EXPECT_NE(info.err.find(slave + ": in use by another program"), std::string::npos) << info.err;
    const auto times = [](const std::string& text) {
        std::size_t n = 0;
        for (auto at = text.find("in use"); at != std::string::npos; at = text.find("in use", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(times(info.err), 1u) << info.err;  // said once
    const CliRun listed = CliBench(DeviceType::c24c02).run({"ports", "-p", slave});
    EXPECT_EQ(times(listed.out), 1u) << listed.out;
    EXPECT_EQ(info.err.find("Permission denied"), std::string::npos) << info.err;
    const CliRun ports = CliBench(DeviceType::c24c02).run({"ports", "-p", slave, "--json"});
    EXPECT_EQ(nlohmann::json::parse(ports.out)["ports"][0]["found"], "in_use") << ports.out;
    EXPECT_EQ(nlohmann::json::parse(ports.out)["ports"][0]["detail"].get<std::string>().find("Permission denied"),
              std::string::npos)
        << ports.out;
    ::close(holder);
    ::close(master);
}

std::size_t lines_starting(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// A box that falls silent for good ends a pass at once, with where it stopped; what comes
// after that address is not asked for. The menu keeps its own rules (its tests say how).
TEST(CommandLine, ABoxThatStopsAnsweringEndsThePassWithWhereItStopped) {
    struct Case {
        const char* command;
        const char* box;  // after the chip: "drop=N" answers N commands ("T", "N", "C" among them)
        const char* stopped_at;
    };
    const Case cases[] = {
        {"read", "drop=103", "0064h"},
        {"verify", "drop=103", "0064h"},
        {"read", "fast,drop=4", "0000h"},
        {"verify", "fast,drop=4", "0000h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.box);
        CliBench bench(DeviceType::c24c02, pattern(DeviceType::c24c02));
        bench.write("image.bin", pattern(DeviceType::c24c02));
        const std::string file = bench.file(c.command == std::string("read") ? "out.bin" : "image.bin");
        const CliRun run = bench.run({c.command, file, "-p", bench.box(c.box), "-t", "24c02", "-q", "--force"});
        EXPECT_EQ(run.status, cli::exit_device_failed) << run.err;
        EXPECT_NE(run.err.find(std::string("the box stopped answering at ") + c.stopped_at), std::string::npos)
            << run.err;
        // The plain commands stop after a few silent ones; the frames after the enters at 9600.
        const std::vector<std::string> log = bench.log();
        EXPECT_LT(lines_starting(log, "52 "), 100U + silent_answers_to_stop + 1);
        EXPECT_FALSE(bench.exists("out.bin"));
    }
}

// On the fast link the box says whether the chip acknowledges: an empty socket is no chip,
// not a blank one read as FFh. A plain box cannot tell, and reads FFh as before.
TEST(CommandLine, AnEmptySocketIsNoChipOnTheFastLink) {
    CliBench bench(DeviceType::c24c02);
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        const std::string port = std::string("sim:timing=fast,chip=none") + (fast ? ",fast" : "");
        const CliRun run = bench.run({"read", bench.file("out.bin"), "-p", port, "-t", "24c02", "-q"});
        if (fast) {
            EXPECT_EQ(run.status, cli::exit_device_failed) << run.err;
            EXPECT_NE(run.err.find("no chip answers"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.status, cli::exit_done) << run.err;
            EXPECT_EQ(bench.read("out.bin"), std::string(256, '\xFF'));
        }
    }
}

// --twice reads a box without frames twice and fails on any difference between the reads;
// the fast link's frames carry their own check, so its box is read once.
TEST(CommandLine, ReadTwiceComparesTheTwoReadsOfABoxWithoutFrames) {
    struct Case {
        const char* box;
        int status;
        const char* message;  // empty: none
        std::size_t reads;    // "R"s and read frames in the box log
    };
    const Case cases[] = {
        {"", cli::exit_done, "", 512},
        {"flaky=0x10:1", cli::exit_device_failed, "the two reads differ at 0010h", 512},
        {"fast", cli::exit_done, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        CliBench bench(DeviceType::c24c02, pattern(DeviceType::c24c02));
        const CliRun run = bench.run(
            {"read", bench.file("out.bin"), "-p", bench.box(c.box), "-t", "24c02", "-q", "--twice", "--force"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.find(c.message) != std::string::npos, true) << run.err;
        EXPECT_EQ(bench.exists("out.bin"), c.status == cli::exit_done);
        if (c.status == cli::exit_done) {
            EXPECT_EQ(bench.read("out.bin"), pattern(DeviceType::c24c02));
        }
        const std::vector<std::string> log = bench.log();
        EXPECT_EQ(lines_starting(log, "52 ") + lines_starting(log, "72 "), c.reads);
    }
}

// The command line's Verify confirms a difference once, without RetryPauses: a plain box is
// read once an address, a fast one reads a block that differs once more and takes the second
// read, so that a cell that read wrong once is no difference.
TEST(CommandLine, VerifyConfirmsADifferenceOnce) {
    struct Case {
        const char* box;
        const char* chip;  // "other": differs everywhere from the file
        std::size_t differences;
        std::size_t reads;  // "R"s and read frames
    };
    const Case cases[] = {
        {"", "other", 256, 256},
        {"fast", "other", 256, 2},
        {"fast,flaky=0x20:1", "same", 0, 2},
        {"fast", "same", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.chip);
        const std::string file = pattern(DeviceType::c24c02);
        std::string chip = file;
        if (c.chip == std::string("other"))
            for (char& byte : chip) byte = static_cast<char>(~byte);
        CliBench bench(DeviceType::c24c02, chip);
        bench.write("image.bin", file);
        const CliRun run = bench.run(
            {"verify", bench.file("image.bin"), "-p", bench.box(c.box), "-t", "24c02", "-q", "--json", "--force"});
        EXPECT_EQ(run.status, c.differences == 0 ? cli::exit_done : cli::exit_device_failed) << run.err;
        const nlohmann::json port = nlohmann::json::parse(run.out)["ports"][0];
        EXPECT_EQ(port["differences"], c.differences) << port.dump();
        const std::vector<std::string> log = bench.log();
        EXPECT_EQ(lines_starting(log, "52 ") + lines_starting(log, "72 "), c.reads);
    }
}

// A stray byte behind the answer to "N" may be an earlier run's: it is let pass and "N" is
// asked again, and the pass goes on as if nothing had come.
TEST(CommandLine, AStrayBehindTheHelloIsLetPassAndTheBoxAskedAgain) {
    CliBench bench(DeviceType::c24c02, pattern(DeviceType::c24c02));
    const CliRun run = bench.run({"read", bench.file("out.bin"), "-p", bench.box("stray=2"), "-t", "24c02", "-q"});
    EXPECT_EQ(run.status, cli::exit_done) << run.err;
    EXPECT_EQ(bench.read("out.bin"), pattern(DeviceType::c24c02));
    EXPECT_EQ(lines_starting(bench.log(), "4E "), 2U);
}

// A hello one bit away (F9h) is likelier ours damaged than another box's answer: "N" is asked
// again until the hello comes, and the pass goes fast. The same answer twice is another
// box's, taken as it stands: the plain commands. Without the fast option no one is asked again.
TEST(CommandLine, AnAnswerOneBitFromTheHelloIsAskedAgain) {
    struct Case {
        const char* options;
        const char* link;
        std::size_t asks;
    };
    for (const Case& c : {Case{"fast,flip_hello=1", "fast", 2}, Case{"fast,flip_hello=2", "plain", 2},
                          Case{"fast,flip_hello=3", "plain", 2}}) {
        SCOPED_TRACE(c.options);
        CliBench bench(DeviceType::c24c02, pattern(DeviceType::c24c02));
        const CliRun run =
            bench.run({"read", bench.file("out.bin"), "-p", bench.box(c.options), "-t", "24c02", "-q", "--json"});
        EXPECT_EQ(run.status, cli::exit_done) << run.err;
        EXPECT_EQ(bench.read("out.bin"), pattern(DeviceType::c24c02));
        EXPECT_EQ(nlohmann::json::parse(run.out)["ports"][0]["link"], c.link) << run.out;
        EXPECT_EQ(lines_starting(bench.log(), "4E "), c.asks);
    }
}

// On the fast link a stop is looked at between runs. One that comes while a run is asked
// again (here the fallback's run at 9600, after a reply cut short) waits for that run: the
// pass stops at its end.
TEST(CommandLine, AStopWhileARunIsAskedAgainWaitsForThatRun) {
    CliBench bench(DeviceType::c24c08, pattern(DeviceType::c24c08));
    const CliRun run =
        bench.run({"read", bench.file("out.bin"), "--port", bench.box("fast,stop_reply=3"), "-t", "24c08", "-q"}, {},
                  [&bench] { return lines_starting(bench.log(), "58 05 ") > 0; });
    EXPECT_EQ(run.status, cli::exit_interrupted) << run.err;
    EXPECT_NE(run.err.find("stopped at 0200h (Ctrl+C), 512 of 1024 addresses done"), std::string::npos) << run.err;
    EXPECT_FALSE(bench.exists("out.bin"));
}

}  // namespace
}  // namespace cobaltine::testing
