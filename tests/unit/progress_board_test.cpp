// Progress on standard error: the bar's line, the plain lines at each tenth, the redraws.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "cli/progress_board.hpp"
#include "services/clock.hpp"

namespace cobaltine::cli {
namespace {

TEST(ProgressBoard, BarShowsAddressRateAndTimeLeft) {
    EXPECT_EQ(ProgressBoard::bar_line("COM1", 512, 512, 2048, 2.0),
              "COM1             [######------------------]  25%  0200h    256 B/s  0:06 left");
    EXPECT_EQ(ProgressBoard::bar_line("/dev/a-very-long-port-name", 0, 0, 16, 0.0),
              "/dev/a...rt-name [------------------------]   0%  0000h      0 B/s  -:-- left");
    EXPECT_TRUE(ProgressBoard::bar_line("x", 100, 100, 32768, 1.0).ends_with("0%  0064h    100 B/s  5:27 left"));
    // Past the pass's end (pages read about a range) fills the bar, no more.
    EXPECT_EQ(ProgressBoard::bar_line("COM1", 31, 31, 16, 1.0),
              "COM1             [########################] 100%  001Fh     16 B/s  0:00 left");
    // Part of a chip: the share and the rate count the range's addresses, the address is the chip's.
    EXPECT_EQ(ProgressBoard::bar_line("COM1", 0x40, 0x140, 0x80, 1.0),
              "COM1             [############------------]  50%  0140h     64 B/s  0:01 left");
}

// A pass that ended shows its outcome whole: without the bar when the line would not fit
// with it, shortened in the middle only when it would not fit even then.
TEST(ProgressBoard, TheOutcomeStandsWhole) {
    const std::string port = "/dev/serial/by-id/usb-0403_6001-if00-port0";
    struct Case {
        std::string outcome;
        std::string line;
    };
    const Case cases[] = {
        {"done", "COM1             [######################--]  93%  01DFh    256 B/s  done"},
        {"stopped at 01DFh", "COM1              93%  01DFh    256 B/s  stopped at 01DFh"},
        {"failed: " + std::string(60, 'x') + "END",
         "COM1              93%  01DFh    256 B/s  failed: xxxxxxxxx...xxxxxxxxxxxxxxxEND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        const std::string line = ProgressBoard::final_line("COM1", 479, 479, 512, 479.0 / 256, c.outcome);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), 79u);
    }
    EXPECT_TRUE(ProgressBoard::final_line(port, 479, 479, 512, 1.0, "done").starts_with("/dev/s...0-port0 [")) << port;
}

TEST(ProgressBoard, PlainLinesAtEachTenthForEachPort) {
    std::ostringstream err;
    VirtualClock clock;
    ProgressBoard board(err, ProgressStyle::lines, {"A", "B"});
    board.start(0, clock, 100, 0);
    board.start(1, clock, 100, 0);
    for (int a = 0; a < 100; ++a) {
        board.at(0, a, a);
        if (a < 25) board.at(1, a, a);
    }
    board.finish(0, 100, 100, "done");
    board.finish(1, 25, 25, "stopped at 0019h");
    const std::string text = err.str();
    EXPECT_TRUE(text.starts_with("A: 10% (000Ah)\nB: 10% (000Ah)\nA: 20% (0014h)\nB: 20% (0014h)\nA: 30%")) << text;
    EXPECT_NE(text.find("A: 90% (005Ah)\nA: done\nB: stopped at 0019h\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("B: 30%"), std::string::npos);
}

// Updates come once per address; the bar is redrawn at most ten times a second, plus the
// forced draws at the start and the end.
TEST(ProgressBoard, BarIsRedrawnAtMostTenTimesASecond) {
    std::ostringstream err;
    VirtualClock clock;
    ProgressBoard board(err, ProgressStyle::bar, {"A"});
    const auto begin = std::chrono::steady_clock::now();
    board.start(0, clock, 100000, 0);
    for (int a = 0; a < 100000; ++a) board.at(0, a, a);
    board.finish(0, 100000, 100000, "done");
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    std::size_t draws = 0;
    for (std::size_t at = err.str().find("\r"); at != std::string::npos; at = err.str().find("\r", at + 1)) ++draws;
    EXPECT_LE(draws, 3 + static_cast<std::size_t>(elapsed / std::chrono::milliseconds(100)));
    EXPECT_NE(err.str().find("\x1b[1F"), std::string::npos);  // back up to the board's line
    EXPECT_NE(err.str().find("100%  186A0h"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace cobaltine::cli
