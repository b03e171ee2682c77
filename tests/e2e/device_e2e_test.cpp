// The device commands in the real program on a terminal, talking to cobaltine-box on a
// pseudo-terminal: the typical piece of work (type, load, program, verify) and reads saved
// to files, each checked against the box's own chip image.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/box_server.hpp"
#include "support/e2e_harness.hpp"
#include "support/patterns.hpp"
#include "support/program_under_test.hpp"
#include "support/status_area.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::e2e {
namespace {

using cobaltine::testing::random_bytes;

// The time of one byte on the line at 9600 baud, 10 bits with start and stop bit.
constexpr double wire_byte_seconds = 10.0 / 9600.0;

::testing::AssertionResult choose_type(PtySession& s, char key, std::string_view name) {
    s.send("t\r");
    if (auto r = s.wait_for_text("Type select (ESC=Cancel) :"); !r) return r;
    s.send(std::string(1, key));
    return s.wait_until(std::string("the menu with type ") + std::string(name), [name](const PtySession& p) {
        return at_menu(p) && p.row_text(3).ends_with("* Type: " + std::string(name));
    });
}

::testing::AssertionResult load(PtySession& s, const std::string& file, std::string_view end_line) {
    s.send("2\r");
    if (auto r = s.wait_for_text("File name:"); !r) return r;
    s.send(file + "\r");
    if (auto r = s.wait_for_text(end_line); !r) return r;
    s.send(" ");
    return s.wait_until("the menu after the load", at_menu);
}

::testing::AssertionResult save(PtySession& s, const std::string& file) {
    s.send("3\r");
    if (auto r = s.wait_for_text("File name:"); !r) return r;
    s.send(file + "\r");
    if (auto r = s.wait_until("Done. after the save", [](const PtySession& p) { return p.row_text(23) == "Done."; });
        !r)
        return r;
    s.send(" ");
    return s.wait_until("the menu after the save", at_menu);
}

// Runs a device command to its report on row 7 and back to the menu; the wall time from the
// choice to the report.
::testing::AssertionResult run_to_report(PtySession& s, char choice, std::string_view progress, std::string_view report,
                                         double& seconds, std::chrono::milliseconds timeout) {
    const auto started = std::chrono::steady_clock::now();
    s.send(std::string(1, choice) + "\r");
    if (auto r = s.wait_until(
            std::string(report) + " on row 7",
            [&](const PtySession& p) { return status_starts(p, 6, progress) && status_starts(p, 7, report); }, timeout);
        !r)
        return r;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    s.send(" ");
    return s.wait_until("the menu after the command", at_menu);
}

TEST(DeviceEndToEnd, TypeLoadProgramVerifyAndReadBackAtWireTiming) {
    TempDir dir;
    const std::string image = (dir.path() / "chip.bin").string();
    const std::string file = random_bytes(2048, 16);
    dir.write("image.bin", file);
    testing::BoxServerProcess box("chip=24c16,timing=wire,image=" + image);
    PtySession s(cobaltine_in(dir.str(), box.slave_path()));
    ASSERT_TRUE(s.wait_until("the menu", at_menu));

    ASSERT_TRUE(choose_type(s, '6', "24C16"));
    ASSERT_TRUE(load(s, "image.bin", "End address: 7FFh"));

    double program_seconds = 0;
    double verify_seconds = 0;
    double read_seconds = 0;
    ASSERT_TRUE(run_to_report(s, 'p', "Writing...", "Done.", program_seconds, std::chrono::minutes(2)));
    ASSERT_TRUE(run_to_report(s, 'v', "Verifying...", "Ok.", verify_seconds, std::chrono::minutes(1)));
    ASSERT_TRUE(run_to_report(s, 'r', "Reading...", "Done.", read_seconds, std::chrono::minutes(1)));
    ASSERT_TRUE(save(s, "read.bin"));
    quit_cleanly(s);
    box.stop();

    EXPECT_EQ(dir.read("chip.bin"), file);
    EXPECT_EQ(dir.read("read.bin"), file);

    // Bytes each way: "N" and its answer, "C" A0h, seven more "C" commands, and per address
    // "W" address data + answer, or "R" address + answer.
    const int program_bytes = 2 + 2 + 7 * 2 + 2048 * 4;
    const int read_bytes = 2 + 2 + 7 * 2 + 2048 * 3;
    std::printf(
        "[ wall time ] 24C16 Program over the pty: %.2f s; its %d bytes take %.2f s at 9600 baud "
        "(plus the 2048 write cycles of 5 ms: %.2f s)\n",
        program_seconds, program_bytes, program_bytes * wire_byte_seconds,
        program_bytes * wire_byte_seconds + 2048 * 0.005);
    std::printf(
        "[ wall time ] 24C16 Verify over the pty: %.2f s; 24C16 Read: %.2f s; their %d bytes take "
        "%.2f s at 9600 baud\n",
        verify_seconds, read_seconds, read_bytes, read_bytes * wire_byte_seconds);
}

struct ReadSaveCase {
    const char* name;
    char key;
    const char* type_name;
    const char* chip;
    std::size_t size;
};

TEST(DeviceEndToEnd, ReadThenSaveGivesTheChipImage) {
    const ReadSaveCase cases[] = {
        {"24C02", '3', "24C02", "24c02", 256},
        {"24C64", '8', "24C64", "24c64", 8192},
    };
    for (const ReadSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string contents = random_bytes(c.size, static_cast<unsigned>(c.size));
        dir.write("chip.bin", contents);
        testing::BoxServerProcess box(std::string("timing=fast,chip=") + c.chip +
                                      ",image=" + (dir.path() / "chip.bin").string());
        PtySession s(cobaltine_in(dir.str(), box.slave_path()));
        ASSERT_TRUE(s.wait_until("the menu", at_menu));
        ASSERT_TRUE(choose_type(s, c.key, c.type_name));
        double seconds = 0;
        ASSERT_TRUE(run_to_report(s, 'r', "Reading...", "Done.", seconds, std::chrono::minutes(1)));
        ASSERT_TRUE(save(s, "device.bin"));
        quit_cleanly(s);
        box.stop();
        EXPECT_EQ(dir.read("device.bin"), contents);
        EXPECT_EQ(dir.read("_BUFFER.$$$"), contents);
    }
}

// The box keeps its addressing mode between runs of the program: a run that left it in
// two-byte mode must not make the next one, which starts at 24C02, write or read wrong cells.
TEST(DeviceEndToEnd, ABoxLeftInTwoByteModeServesTheNextRunAsA24C02) {
    TempDir dir;
    const std::string contents = random_bytes(256, 2);
    dir.write("image.bin", contents);
    testing::BoxServerProcess box("timing=fast,chip=24c02,image=" + (dir.path() / "chip.bin").string());
    {
        PtySession first(cobaltine_in(dir.str(), box.slave_path()));
        ASSERT_TRUE(first.wait_until("the menu", at_menu));
        ASSERT_TRUE(choose_type(first, '7', "24C32"));
        quit_cleanly(first);
    }
    PtySession s(cobaltine_in(dir.str(), box.slave_path()));
    ASSERT_TRUE(s.wait_until("the menu at 24C02", [](const PtySession& p) {
        return at_menu(p) && p.row_text(3).ends_with("* Type: 24C02");
    }));
    ASSERT_TRUE(load(s, "image.bin", "End address: FFh"));
    double seconds = 0;
    ASSERT_TRUE(run_to_report(s, 'p', "Writing...", "Done.", seconds, std::chrono::seconds(20)));
    ASSERT_TRUE(run_to_report(s, 'r', "Reading...", "Done.", seconds, std::chrono::seconds(20)));
    ASSERT_TRUE(save(s, "read.bin"));
    quit_cleanly(s);
    box.stop();
    EXPECT_EQ(dir.read("chip.bin"), contents);
    EXPECT_EQ(dir.read("read.bin"), contents);
}

}  // namespace
}  // namespace cobaltine::e2e
