// Hostile input reaching the real program in a terminal: a box whose firmware text holds
// escape sequences, control codes and high bytes, and bad typing at the menu prompt. The
// terminal must show exactly what the screen model holds (the same session run in the rig):
// no title, mode or colour of the box's gets through, and keys beyond the rules are dropped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/cp437.hpp"
#include "support/e2e_harness.hpp"
#include "support/hostile_box.hpp"
#include "support/program_under_test.hpp"
#include "support/rig.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::e2e {
namespace {

using testing::HostileText;

// The screen model after start-up with this box and these keys at the menu prompt (the entry
// left open), as the terminal should show it.
struct Model {
    std::vector<std::string> rows;  // UTF-8, trailing blanks trimmed
    std::pair<int, int> cursor;
    std::size_t clicks = 0;  // refusals of line entry
};

Model model_of(const std::string& box, std::string_view keys) {
    testing::Rig rig({.com1 = box, .com2 = std::nullopt});
    rig.start_up();
    rig.type(keys);
    try {
        rig.menu_pass();
    } catch (const std::runtime_error&) {  // waits for the key after the last: the entry is open
    }
    Model model;
    for (int r = 1; r <= Screen::rows; ++r) {
        std::string row = cp437::to_utf8(rig.console.screen().row_codes(r));
        row.erase(row.find_last_not_of(' ') + 1);
        model.rows.push_back(row);
    }
    model.cursor = {rig.console.screen().cursor_row(), rig.console.screen().cursor_column()};
    model.clicks = rig.tones.tones.size();
    return model;
}

bool shows(const PtySession& p, const Model& model) {
    for (int r = 1; r <= Screen::rows; ++r)
        if (p.row_text(r) != model.rows[static_cast<std::size_t>(r - 1)]) return false;
    return p.cursor() == model.cursor;
}

// Nothing but the program's own set-up changed the terminal: its alternate screen, no title,
// normal video, no mouse reports, light grey on black in every cell.
bool terminal_untouched(const PtySession& p) {
    if (!p.alternate_screen() || !p.title().empty() || !p.icon_name().empty() || p.reverse_screen() ||
        p.mouse_mode() != 0)
        return false;
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::columns; ++c) {
            const CellView cell = p.cell(r, c);
            if (cell.foreground.index != 7 || cell.background.index != 0 || cell.blink || cell.bold || cell.reverse)
                return false;
        }
    return true;
}

// The program in a folder of its own, the hostile box on COM1 and nothing on COM2.
struct Program {
    TempDir dir{"cobaltine-hostile"};
    Options options(const std::string& box) const { return cobaltine_in(dir.str(), "sim:" + box, "none", {}); }
};

TEST(HostileInput, FirmwareTextReachesTheTerminalOnlyAsTheScreenModelHoldsIt) {
    for (const HostileText& text : {testing::hostile_escapes, testing::hostile_controls, testing::hostile_high_bytes}) {
        const std::string box = "timing=fast,version_hex=" + testing::hex_text(text.bytes);
        const Model model = model_of(box, "");
        Program program;
        PtySession s(program.options(box));
        EXPECT_TRUE(s.wait_until(std::string("the screen model's menu with the ") + text.name,
                                 [&](const PtySession& p) { return shows(p, model) && terminal_untouched(p); }))
            << text.name;
    }
}

struct Typing {
    const char* name;
    std::function<void(PtySession&)> type;
    std::string keys;       // the same as the program reads them
    std::size_t clicks;     // line entry's refusals
    int terminal_refusals;  // characters the keyboard cannot give, refused with the bell before line entry
};

TEST(HostileInput, BadTypingAtThePromptShowsOnlyWhatLineEntryTook) {
    const std::string box = "timing=fast";
    const Typing typings[] = {
        {"300 characters pasted at once", [](PtySession& p) { p.send(std::string(300, 'x')); }, std::string(300, 'x'),
         45, 0},
        {"control keys among letters",
         [](PtySession& p) {
             p.send(
                 "a\x01"
                 "b\x02\tc\x0b");
             p.press_function_key(1);
             p.press(Key::left);
             p.send("Z\x7f");
         },
         std::string("a\x01"
                     "b\x02\tc\x0b\0;\0K",
                     11) +
             "Z\b",
         5, 0},
        {"characters beyond ASCII", [](PtySession& p) { p.send("\u00e9\u00bd\u20ac\U0001F600\u00fc\u263a"); },
         "\x82\xAB\x81", 0, 3},
        {"a resize while typing",
         [](PtySession& p) {
             p.send("abc");
             ASSERT_TRUE(p.wait_for_text("abc"));
             p.resize(24, 80);
             ASSERT_TRUE(p.wait_for_text("enlarge it."));
             p.send("d");
             p.resize(25, 80);
         },
         "abcd", 0, 0},
    };
    const Model menu = model_of(box, "");
    for (const Typing& typing : typings) {
        const Model model = model_of(box, typing.keys);
        EXPECT_EQ(model.clicks, typing.clicks) << typing.name;
        Program program;
        PtySession s(program.options(box));
        ASSERT_TRUE(s.wait_until("the menu", [&](const PtySession& p) { return shows(p, menu); }));
        typing.type(s);
        EXPECT_TRUE(s.wait_until(std::string("the screen model after ") + typing.name,
                                 [&](const PtySession& p) { return shows(p, model) && terminal_untouched(p); }));
        // Line entry's refusals may sound on the PC speaker; the keyboard's are the terminal's bell.
        if (typing.clicks == 0) {
            EXPECT_EQ(s.bells(), typing.terminal_refusals) << typing.name;
        }
    }
}

}  // namespace
}  // namespace cobaltine::e2e
