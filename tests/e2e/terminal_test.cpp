// The real terminal services (CursesTerminal, Console, line entry, signals) in a
// pseudo-terminal, read back the way a user's terminal shows them.
#include <signal.h>
#include <termios.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e_harness.hpp"

namespace cobaltine::e2e {
namespace {

const std::string box_top = "┌───┐";
const std::string warning_row = "Warning: Port not open (no cable connected) !";

Options probe(int rows = 25, int columns = 80) {
    Options options;
    options.program = bin_path("terminal-probe");
    options.rows = rows;
    options.columns = columns;
    return options;
}

bool ready(const PtySession& s) { return s.contains("Ready: press keys"); }

// The line printed last: the probe ends every report with a line end.
std::string last_line(const PtySession& s) { return s.row_text(s.cursor().first - 1); }

bool shell_modes(const termios& modes) { return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0; }

// The last screen, written out after the terminal was given back, stays on the main screen.
bool last_screen_kept(const PtySession& s) {
    return !s.alternate_screen() && s.cursor_visible() && s.row_text(1) == box_top && s.row_text(2) == "│   │" &&
           s.row_text(3) == "└───┘" && s.row_text(4) == warning_row && shell_modes(s.tty_modes());
}

long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));  // the name may hold spaces
    std::vector<std::string> after_name{std::istream_iterator<std::string>(fields), {}};
    return std::stol(after_name.at(11)) + std::stol(after_name.at(12));  // utime, stime
}

TEST(Terminal, BoxCharactersAndTheBlinkingLightRedWord) {
    PtySession s(probe());
    EXPECT_TRUE(s.wait_until("the box in CP437 line characters and the warning row", [](const PtySession& p) {
        const CellView w = p.cell(4, 1), blank = p.cell(4, 9), port = p.cell(4, 10);
        return p.row_text(1) == "\u250C\u2500\u2500\u2500\u2510" && p.row_text(2) == "\u2502   \u2502" &&
               p.row_text(3) == "\u2514\u2500\u2500\u2500\u2518" && p.row_text(4) == warning_row && w.text == "W" &&
               w.blink && w.foreground.index == 9 && w.background.index == 0 && blank.blink &&
               blank.foreground.index == 9 && port.text == "P" && !port.blink && port.foreground.index == 7 &&
               port.background.index == 0 && p.cell(1, 1).foreground.index == 7 && !p.cell(1, 1).blink;
    }));
}

TEST(Terminal, EightColourTerminalShowsBrightColoursBold) {
    Options options = probe();
    options.environment = {{"TERM", "xterm"}};
    PtySession s(options);
    EXPECT_TRUE(s.wait_until("the warning in bold blinking red", [](const PtySession& p) {
        const CellView w = p.cell(4, 1), port = p.cell(4, 10);
        return p.row_text(1) == box_top && w.text == "W" && w.blink && w.bold && w.foreground.index == 1 &&
               port.text == "P" && !port.bold && port.foreground.index == 7;
    }));
}

TEST(Terminal, KeysArriveAsPcKeyCodes) {
    PtySession s(probe());
    ASSERT_TRUE(s.wait_until("the probe is ready", ready));
    struct Press {
        std::function<void(PtySession&)> press;
        std::string shown;
    };
    auto key = [](Key k) { return [k](PtySession& p) { p.press(k); }; };
    auto function_key = [](int n) { return [n](PtySession& p) { p.press_function_key(n); }; };
    auto text = [](std::string t) { return [t](PtySession& p) { p.send(t); }; };
    const Press presses[] = {
        {key(Key::escape), "key: 27"},  // a lone ESC, told apart from a sequence by the delay
        {function_key(1), "key: 0 59"},   {function_key(10), "key: 0 68"},
        {function_key(12), "key: 0 134"}, {key(Key::up), "key: 0 72"},
        {key(Key::left), "key: 0 75"},    {key(Key::home), "key: 0 71"},
        {key(Key::end), "key: 0 79"},     {key(Key::page_down), "key: 0 81"},
        {key(Key::insert), "key: 0 82"},  {key(Key::del), "key: 0 83"},
        {key(Key::backspace), "key: 8"},  {key(Key::enter), "key: 13"},
        {key(Key::tab), "key: 9"},        {[](PtySession& p) { p.press_ctrl('c'); }, "key: 3"},
        {text("a"), "key: 97"},           {text("\xC3\xA9"), "key: 130"},  // e acute
        {key(Key::escape), "key: 27"},
    };
    for (const Press& press : presses) {
        press.press(s);
        EXPECT_TRUE(s.wait_until("the last line reads \"" + press.shown + "\"",
                                 [&](const PtySession& p) { return last_line(p) == press.shown; }));
    }
}

TEST(Terminal, LineEntryReturnsTheEditedText) {
    PtySession s(probe());
    ASSERT_TRUE(s.wait_until("the probe is ready", ready));
    s.send("L");
    ASSERT_TRUE(s.wait_until("the prompt with the cursor after it", [](const PtySession& p) {
        return p.row_text(p.cursor().first) == "Name:" && p.cursor().second == 7;
    }));
    // Typed text appears as it is typed; a cursor key moves back and the letter goes in.
    s.send("Hello wrld");
    ASSERT_TRUE(s.wait_for_text("Name: Hello wrld"));
    for (int i = 0; i < 3; ++i) s.press(Key::left);
    s.send("o");
    s.press(Key::enter);
    EXPECT_TRUE(s.wait_until("the returned line", [](const PtySession& p) {
        return last_line(p) == "line: [Hello world]" && p.contains("Name: Hello world");
    }));
}

TEST(Terminal, SmallTerminalGetsANoticeUntilItIsEnlarged) {
    PtySession s(probe(24, 70));
    ASSERT_TRUE(s.wait_until("the notice instead of the screen", [](const PtySession& p) {
        return p.row_text(1).find("needs a terminal of at least 80 x 25") != std::string::npos &&
               p.contains("this one is 70 x 24") && p.contains("Please enlarge it.") && !p.contains("Warning:");
    }));
    s.send("x");  // waits unread while the screen cannot be seen
    s.resize(25, 80);
    EXPECT_TRUE(s.wait_until("the screen after the resize, then the waiting key", [](const PtySession& p) {
        return p.row_text(1) == box_top && p.row_text(4) == warning_row && !p.contains("enlarge") &&
               last_line(p) == "key: 120";
    }));
    s.resize(20, 80);
    EXPECT_TRUE(s.wait_for_text("this one is 80 x 20"));
    s.resize(30, 100);  // larger: drawn at the top left
    EXPECT_TRUE(s.wait_until("the screen at the top left", [](const PtySession& p) {
        return p.row_text(1) == box_top && p.row_text(4) == warning_row && !p.contains("enlarge");
    }));
}

TEST(Terminal, LastScreenStaysAfterQuitting) {
    PtySession s(probe());
    ASSERT_TRUE(s.wait_until("the probe is ready in raw mode on the alternate screen", [](const PtySession& p) {
        return ready(p) && p.alternate_screen() && !shell_modes(p.tty_modes());
    }));
    s.send("q");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << s.screen_text();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(s.wait_until("the shell's modes and the last screen on the main screen", last_screen_kept));
}

TEST(Terminal, SigtermRestoresTheTerminalAndExitsNonZero) {
    PtySession s(probe());
    ASSERT_TRUE(s.wait_until("the probe is waiting for a key",
                             [](const PtySession& p) { return ready(p) && !shell_modes(p.tty_modes()); }));
    s.kill(SIGTERM);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << s.screen_text();
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_EQ(status->code, 128 + SIGTERM);
    EXPECT_TRUE(s.wait_until("the shell's modes and the last screen on the main screen", last_screen_kept));
}

TEST(Terminal, WaitingForAKeyUsesNoProcessorTime) {
    PtySession s(probe());
    ASSERT_TRUE(s.wait_until("the probe is waiting for a key", ready));
    const long before = cpu_ticks(s.pid());
    s.pump_for(1s);
    const long after = cpu_ticks(s.pid());
    // A spinning wait would use about 100 ticks in this second; a blocked one none.
    EXPECT_LT(after - before, 5) << "processor ticks used while waiting";
    EXPECT_TRUE(s.running());
}

}  // namespace
}  // namespace cobaltine::e2e
