// The command line of the real program against box servers on pseudo-terminals: four boxes
// programmed at once, Ctrl+C in the middle of a read, a port in use, a maker's marking.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/exit_status.hpp"
#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "support/program_under_test.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

// COM1 and COM2 lead nowhere of this machine's, whatever the test's environment holds.
const std::vector<std::pair<std::string, std::string>> no_ports{{"COBALTINE_COM1", "sim:absent"},
                                                                {"COBALTINE_COM2", "none"}};

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t a = 0; a < size; ++a) bytes[a] = static_cast<char>((a * 13 + 1) & 0xFF);
    return bytes;
}

TEST(CommandLineE2e, FourBoxesAtOnceOneWithAStuckCell) {
    TempDir dir;
    const std::string data = pattern(128);
    dir.write("image.hex", "");
    {
        // The file in Intel HEX, made by the program itself from a box that holds the bytes.
        dir.write("source.bin", data);
        BoxServerProcess source("chip=24c01,timing=fast,image=" + dir.file("source.bin"));
        const CommandOutcome read =
            run_command(e2e::bin_path("cobaltine"),
                        {"read", dir.file("image.hex"), "-p", source.slave_path(), "-t", "24c01", "-q"}, no_ports);
        ASSERT_EQ(read.status, exit_done) << read.err;
    }
    std::vector<std::unique_ptr<BoxServerProcess>> boxes;
    std::vector<std::string> arguments{"program", dir.file("image.hex"), "-t", "24c01"};
    for (int i = 0; i < 4; ++i) {
        const std::string image = dir.file("chip" + std::to_string(i) + ".bin");
        boxes.push_back(
            std::make_unique<BoxServerProcess>("chip=24c01,image=" + image + (i == 2 ? ",stuck=70:0" : "")));
        arguments.push_back("--port");
        arguments.push_back(boxes.back()->slave_path());
    }
    const CommandOutcome gang = run_command(e2e::bin_path("cobaltine"), arguments, no_ports);
    EXPECT_EQ(gang.status, exit_device_failed) << gang.err;
    for (int i = 0; i < 4; ++i) {
        const std::string row = boxes[static_cast<std::size_t>(i)]->slave_path();
        const std::string expected = i == 2 ? "1       write error at 0046h: read 00h, expected 8Fh" : "0       done";
        EXPECT_NE(gang.out.find(expected), std::string::npos) << gang.out;
        EXPECT_NE(gang.out.find(row), std::string::npos) << gang.out;
        // One progress line at every tenth for each port, and how it ended.
        EXPECT_NE(gang.err.find(row + ": 50% (0040h)\n"), std::string::npos) << gang.err;
        if (i != 2) {
            EXPECT_EQ(dir.read("chip" + std::to_string(i) + ".bin"), data);
        }
    }
    EXPECT_EQ(gang.out.substr(0, 4), "PORT");
}

// Ctrl+C ends the read between two addresses and writes no file; while it runs, the port
// is in use for anyone else.
TEST(CommandLineE2e, InterruptedReadAndAPortInUse) {
    TempDir dir;
    BoxServerProcess box("chip=24c16");
    const std::string bin = e2e::bin_path("cobaltine");

    const CommandOutcome idle = run_command(bin, {"ports", "--json", "-p", box.slave_path()}, no_ports);
    ASSERT_EQ(idle.status, exit_done) << idle.err;
    EXPECT_EQ(nlohmann::json::parse(idle.out)["ports"][0]["found"], "box");
    EXPECT_EQ(nlohmann::json::parse(idle.out)["ports"][0]["firmware"], "1.0");

    CommandProcess reading(bin, {"read", dir.file("out.hex"), "-p", box.slave_path(), "-t", "24c16"}, no_ports);
    ASSERT_TRUE(reading.wait_until(
        [](const std::string&, const std::string& err) { return err.find("10%") != std::string::npos; }));

    const CommandOutcome busy = run_command(bin, {"ports", "--json", "-p", box.slave_path()}, no_ports);
    EXPECT_EQ(busy.status, exit_no_box) << busy.err;
    EXPECT_EQ(nlohmann::json::parse(busy.out)["ports"][0]["found"], "in_use") << busy.out;

    reading.signal(SIGINT);
    const CommandOutcome stopped = reading.finish();
    EXPECT_EQ(stopped.status, exit_interrupted);
    EXPECT_NE(stopped.err.find("stopped at "), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("(Ctrl+C)"), std::string::npos) << stopped.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 0);

    // The port was closed cleanly: the next run has it at once.
    const CommandOutcome after = run_command(bin, {"info", "-p", box.slave_path(), "-t", "24c16"}, no_ports);
    EXPECT_EQ(after.status, exit_done) << after.err;
    EXPECT_EQ(after.out, "Firmware: 1.0\nType: 24C16 (2048 bytes)\nFast link: no\n");
}

// A read's temporary is gone however the run ends: SIGTERM removes it on the way out; after
// SIGKILL the next read into the folder removes the leftover.
TEST(CommandLineE2e, NoTemporaryOutlivesARead) {
    TempDir dir;
    BoxServerProcess box("chip=24c16");
    const std::string bin = e2e::bin_path("cobaltine");
    const auto folder = [&dir] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const auto started = [](const std::string&, const std::string& err) {
        return err.find("10%") != std::string::npos;
    };
    for (const int signal_number : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal_number);
        CommandProcess reading(bin, {"read", dir.file("out.hex"), "-p", box.slave_path(), "-t", "24c16"}, no_ports);
        ASSERT_TRUE(reading.wait_until(started));
        ASSERT_EQ(folder().size(), 1u);  // the temporary, beside where the file will be
        reading.signal(signal_number);
        EXPECT_EQ(reading.finish().status, exit_status_of_signal(signal_number));
        if (signal_number == SIGTERM) {
            EXPECT_TRUE(folder().empty());
        }
    }
    ASSERT_EQ(folder().size(), 1u);  // SIGKILL's leftover
    const CommandOutcome next =
        run_command(bin, {"read", dir.file("copy.bin"), "-p", box.slave_path(), "-t", "24c16", "-q"}, no_ports);
    EXPECT_EQ(next.status, exit_done) << next.err;
    EXPECT_EQ(folder(), std::vector<std::string>{"copy.bin"});
}

// On a terminal each port has a bar of its own, redrawn in place, and the table follows.
TEST(CommandLineE2e, BarsOnATerminal) {
    TempDir dir;
    BoxServerProcess first("chip=24c01");
    BoxServerProcess second("chip=24c01");
    e2e::Options options = e2e::cobaltine_in(dir.str(), "sim:absent", "none");
    options.arguments = {"erase", "-t", "24c01", "-p", first.slave_path(), "-p", second.slave_path()};
    e2e::PtySession session(options);
    const auto finished = [&](const e2e::PtySession& s) {
        return s.row_text(1).starts_with(first.slave_path()) &&
               s.row_text(1).find("100%  0080h") != std::string::npos && s.row_text(1).ends_with("B/s  done") &&
               s.row_text(2).starts_with(second.slave_path()) && s.row_text(2).ends_with("B/s  done") &&
               s.row_text(3).starts_with("PORT") && s.row_text(4).find("0       done") != std::string::npos;
    };
    EXPECT_TRUE(session.wait_until("both bars at 100% and the table", finished));
    const auto status = session.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
}

TEST(CommandLineE2e, OnlyASubcommandLeavesTheMenu) {
    const std::string bin = e2e::bin_path("cobaltine");
    const CommandOutcome help = run_command(bin, {"program", "--help"}, no_ports);
    EXPECT_EQ(help.status, exit_done);
    EXPECT_NE(help.out.find("--type"), std::string::npos) << help.out;
    const CommandOutcome usage = run_command(bin, {"--help"}, no_ports);
    EXPECT_EQ(usage.status, exit_done);
    EXPECT_TRUE(usage.out.starts_with("Usage: cobaltine [--help | --version]")) << usage.out;
    EXPECT_EQ(run_command(bin, {"frobnicate"}, no_ports).status, exit_usage);
    // A subcommand mistyped is named back, without the whole usage.
    const CommandOutcome mistyped = run_command(bin, {"reed", "-t", "24c02"}, no_ports);
    EXPECT_EQ(mistyped.status, exit_usage);
    EXPECT_EQ(mistyped.err, "cobaltine: no subcommand reed; did you mean read?\n(cobaltine --help lists them)\n");
}

// The program's help names every subcommand, one line each, and each one runs its own help.
TEST(CommandLineE2e, HelpListsEverySubcommand) {
    const std::string bin = e2e::bin_path("cobaltine");
    const CommandOutcome help = run_command(bin, {"--help"}, no_ports);
    ASSERT_EQ(help.status, exit_done);
    for (const char* name : {"read", "program", "verify", "erase", "blank", "dump", "ports", "info", "backups"}) {
        SCOPED_TRACE(name);
        const std::size_t at = help.out.find("\n  " + std::string(name) + " ");
        ASSERT_NE(at, std::string::npos) << help.out;
        EXPECT_GT(help.out.find('\n', at + 1) - at, std::string(name).size() + 8) << "a line that says what it does";
        EXPECT_EQ(run_command(bin, {name, "--help"}, no_ports).status, exit_done);
    }
}

// The real program takes a maker's marking: it writes in the maker's page on the built-in box
// and on a model place, and says what type the marking became.
TEST(CommandLineE2e, AMakersMarkingProgramsAndReadsBack) {
    const std::string bin = e2e::bin_path("cobaltine");
    std::mt19937 random(32);
    for (const std::string kind : {"sim:fast,", "ch341a:model,"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        std::string data(256, '\0');
        for (char& b : data) b = static_cast<char>(random() & 0xFF);
        dir.write("image.bin", data);
        const std::string port = kind + "chip=24c02,page=16,image=" + dir.file("chip.bin");
        const CommandOutcome program =
            run_command(bin, {"program", dir.file("image.bin"), "-p", port, "-t", "M24C02-WMN6TP", "-q"}, no_ports);
        ASSERT_EQ(program.status, exit_done) << program.err;
        // The marking, the outcome; the backup and the checksums follow.
        const auto first_two = [](const std::string& out) {
            return out.substr(0, out.find('\n', out.find('\n') + 1) + 1);
        };
        EXPECT_EQ(first_two(program.out), "M24C02-WMN6TP taken as 24C02, page 16\n" + port +
                                              ": done; 16 of 16 pages written, 0 already held the image\n");
        const CommandOutcome read =
            run_command(bin, {"read", dir.file("out.bin"), "-p", port, "-t", "m24c02", "-q"}, no_ports);
        ASSERT_EQ(read.status, exit_done) << read.err;
        EXPECT_EQ(first_two(read.out), "M24C02 taken as 24C02, page 16\n" + port + ": done\n");
        EXPECT_EQ(dir.read("out.bin"), data);
    }
}

}  // namespace
}  // namespace cobaltine::testing
