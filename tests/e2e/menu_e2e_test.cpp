// The real program in a terminal: the first menu with and without a box, the port dialog,
// quitting, and the command line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/box_server.hpp"
#include "support/e2e_harness.hpp"
#include "support/program_under_test.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::e2e {
namespace {

TEST(MenuEndToEnd, FirstMenuWithABoxOnAPseudoTerminal) {
    TempDir dir("cobaltine-e2e-menu");
    testing::BoxServerProcess box("version=3.1 pty box,timing=fast");
    PtySession s(cobaltine_in(dir.str(), box.slave_path()));
    ASSERT_TRUE(s.wait_until("the whole first menu", [](const PtySession& p) {
        return p.row_text(1) == "Cobaltine v1.5    I2C EEPROM Programmer                 by the Cobaltine team" &&
               p.row_text(2) == "Firmware v3.1 pty box" &&
               p.row_text(3) == "                                                 * Type: 24C02" &&
               p.row_text(4) == "Main menu" &&
               p.row_text(5) == "  1. DIR                                        ┌──────────────────────────────┐" &&
               p.row_text(6) == "  2. Load BIN file to memory buffer             │                              │" &&
               p.row_text(7) == "  3. Save memory buffer to disk                 │                      ┌───────┐" &&
               p.row_text(8) == "  4. Display memory buffer                      │                      │COUNTER│" &&
               p.row_text(9) == "  5. Clear buffer (fill with FFh)               │                      │ 0000h │" &&
               p.row_text(10) == "                                                └──────────────────────└───────┘" &&
               p.row_text(11) == "  T. Type select" && p.row_text(12) == "  B. Blank check" &&
               p.row_text(13) == "  D. Display                                     C. Select port (COM1)" &&
               p.row_text(14) == "  R. Read" && p.row_text(15) == "  E. Erase (fill with FFh)" &&
               p.row_text(16) == "  P. Program" && p.row_text(17) == "  V. Verify" && p.row_text(18) == "  Q. Quit" &&
               p.row_text(19).empty() && p.row_text(20).empty() && p.row_text(21).empty() &&
               p.row_text(22) == "Select which number:" && p.cursor() == std::pair{22, 22};
    }));
    s.send("q\r");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
}

TEST(MenuEndToEnd, WithoutABoxTheWarningBlinks) {
    TempDir dir("cobaltine-e2e-menu");
    PtySession s(cobaltine_in(dir.str(), "sim:absent", "sim:lines=off"));
    ASSERT_TRUE(s.wait_until("select one and the blinking warning", [](const PtySession& p) {
        if (p.row_text(13) != "  D. Display                                     C. Select port (select one)")
            return false;
        if (p.row_text(20) != "Warning: Port not open (no cable connected) !") return false;
        CellView w = p.cell(20, 1), text = p.cell(20, 10);
        return w.blink && w.foreground.index == 9 && !text.blink && text.foreground.index == 7 &&
               p.row_text(2) == "Firmware v";
    }));
    // The dialog lists COM2's controller without a number; only ESC leaves.
    s.send("C\r");
    ASSERT_TRUE(s.wait_until("the port dialog", [](const PtySession& p) {
        return p.row_text(16).ends_with("│    COM2           │") && p.row_text(17).ends_with("│ (none, press ESC) │") &&
               p.row_text(18).ends_with("└───────────────────┘");
    }));
    s.send("2");
    s.press(Key::escape);
    ASSERT_TRUE(s.wait_until("the menu again", [](const PtySession& p) {
        return p.row_text(16) == "  P. Program" && p.row_text(20).starts_with("Warning: ");
    }));
    // Hardware check without a port: the message, then any key.
    s.send("b\r");
    ASSERT_TRUE(s.wait_for_text("Hardware not found !"));
    s.send(" ");
    ASSERT_TRUE(s.wait_until("the menu after the key", [](const PtySession& p) {
        return p.row_text(20).starts_with("Warning: ") && p.row_text(22) == "Select which number:";
    }));
}

// 80 x 24, the default of most terminals: the notice stands, a key typed meanwhile waits,
// and the keys that leave still leave at once.
TEST(MenuEndToEnd, ASmallTerminalCanStillBeLeft) {
    struct Case {
        const char* key;
        std::function<void(PtySession&)> type;
        int code;
    };
    for (const Case& c : {Case{"Ctrl+C", [](PtySession& s) { s.press_ctrl('c'); }, 130},
                          Case{"q", [](PtySession& s) { s.send("q"); }, 0},
                          Case{"Esc", [](PtySession& s) { s.press(Key::escape); }, 0}}) {
        SCOPED_TRACE(c.key);
        TempDir dir("cobaltine-e2e-small");
        Options options = cobaltine_in(dir.str(), "sim:timing=fast");
        options.rows = 24;
        PtySession s(options);
        ASSERT_TRUE(s.wait_for_text("this one is 80 x 24."));
        s.send("7");
        c.type(s);
        const auto status = s.wait_exit();
        ASSERT_TRUE(status) << s.screen_text();
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, c.code);
    }
}

TEST(MenuEndToEnd, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* output;
    };
    for (const Case& c :
         {Case{{"--help"}, 0, "Usage: cobaltine"},
          Case{{"--help"},
               0,
               "Programs 24C00 to 24CM02 I2C EEPROMs through the programmer box on COM1 or COM2, or\n"
               "through a direct adapter (an I2C bus of Linux i2c-dev, a CH341A on USB)"},
          Case{{"--version"}, 0, "cobaltine 1.5"},
          Case{{"--bogus"}, 2, "cobaltine: unknown argument: --bogus\nUsage: cobaltine"},
          Case{{"a", "b"}, 2, "unknown argument: a\n"}, Case{{"--version", "b"}, 2, "unknown argument: b\n"}}) {
        std::string cmd = bin_path("cobaltine");
        for (const std::string& a : c.args) cmd += " " + a;
        cmd += " 2>&1";
        FILE* f = popen(cmd.c_str(), "r");
        ASSERT_TRUE(f);
        std::string out;
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
        const int status = pclose(f);
        EXPECT_EQ(WEXITSTATUS(status), c.code) << cmd;
        EXPECT_NE(out.find(c.output), std::string::npos) << cmd;
    }
}

TEST(MenuEndToEnd, WithoutATerminalItSaysSoAndExitsOne) {
    const std::string cmd =
        "COBALTINE_COM1=sim:absent COBALTINE_COM2=sim:absent " + bin_path("cobaltine") + " </dev/null 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_TRUE(f);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    EXPECT_EQ(WEXITSTATUS(pclose(f)), 1);
    EXPECT_NE(out.find("needs a terminal"), std::string::npos) << out;
}

}  // namespace
}  // namespace cobaltine::e2e
