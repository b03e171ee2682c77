#include "services/line_entry.hpp"

#include <gtest/gtest.h>

#include <string>

#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/speaker.hpp"
#include "support/scripted_terminal.hpp"

namespace cobaltine {
namespace {

const std::string left{'\0', 75}, right{'\0', 77}, home{'\0', 71}, end{'\0', 79}, ins{'\0', 82}, del{'\0', 83},
    f1{'\0', 59};

TEST(ParseItem, ItemRules) {
    struct Case {
        std::string typed;
        std::optional<std::string> item;
    };
    const Case cases[] = {
        {"  abc  ", "abc"},
        {"a,b", std::nullopt},
        {"\"a,b\"", "a,b"},
        {"", ""},
        {"   ", ""},
        {"Abc", "Abc"},
        {"\t x y", "x y"},
        {"\"abc", "abc"},
        {"  \"ab\"  ", "ab"},
        {"\"ab\"c", std::nullopt},
        {"\"ab\",", std::nullopt},
        {"abc ,", std::nullopt},
        {"a\"b", "a\"b"},
        {"abc\t", "abc\t"},
        {"C:\\DATA\\X.BIN", "C:\\DATA\\X.BIN"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_item(c.typed), c.item) << "[" << c.typed << "]";
}

// Feeds the keys; returns the text, and the outcomes joined as letters.
std::pair<std::string, std::string> edit(std::initializer_list<std::string> keys, LineEditor editor = {}) {
    std::string outcomes;
    for (const std::string& key : keys) outcomes += "erdi"[static_cast<int>(editor.feed(key))];
    return {editor.text(), outcomes};
}

TEST(LineEditor, EditingKeys) {
    struct Case {
        const char* name;
        std::initializer_list<std::string> keys;
        std::string text;
    };
    const Case cases[] = {
        {"typing", {"a", "b", "c"}, "abc"},
        {"insert in the middle", {"a", "b", "c", left, left, "X"}, "aXbc"},
        {"overwrite after Insert", {"a", "b", "c", home, ins, "X", "Y"}, "XYc"},
        {"overwrite past the end appends", {"a", ins, "b"}, "ab"},
        {"backspace", {"a", "b", "c", left, "\b"}, "ac"},
        {"backspace at the start", {"a", home, "\b"}, "a"},
        {"delete", {"a", "b", "c", home, del}, "bc"},
        {"delete at the end", {"a", del}, "a"},
        {"end", {"a", "b", home, end, "c"}, "abc"},
        {"right stops at the end", {"a", right, right, "b"}, "ab"},
        {"left stops at the start", {"a", left, left, "b"}, "ba"},
        {"codes 128 to 255 are printable", {"\x81", "\xff"}, "\x81\xff"},
    };
    for (const Case& c : cases) EXPECT_EQ(edit(c.keys).first, c.text) << c.name;
}

TEST(LineEditor, OutcomesOfSpecialKeys) {
    EXPECT_EQ(edit({"a", "\r"}).second, "ed");
    EXPECT_EQ(edit({"\x03"}).second, "i");
    EXPECT_EQ(edit({"\x1b", "\t", "\x7f", "\x01", f1, std::string("ab")}).second, "rrrrrr");
}

TEST(LineEditor, HoldsAtMost255Characters) {
    LineEditor editor;
    for (int i = 0; i < 255; ++i) ASSERT_EQ(editor.feed("x"), LineEditor::Outcome::edited);
    EXPECT_EQ(editor.feed("y"), LineEditor::Outcome::refused);
    EXPECT_EQ(editor.text().size(), 255u);
    // Overwriting inside a full line is still allowed.
    editor.feed(home);
    editor.feed(ins);
    EXPECT_EQ(editor.feed("y"), LineEditor::Outcome::edited);
    EXPECT_EQ(editor.text().front(), 'y');
}

struct LineEntryTest : ::testing::Test {
    ScriptedTerminal terminal;
    Console console{terminal};
    VirtualClock clock;
    ToneRecorder tones;
    Speaker speaker{clock, tones};

    std::string enter(std::string_view keys, std::string_view prompt = "? ") {
        terminal.push_keys(keys);
        return line_entry(console, speaker, prompt);
    }
    const Screen& screen() const { return console.screen(); }
};

TEST_F(LineEntryTest, PromptIsPrintedExactlyAndTheCursorEndsBelowTheEntry) {
    console.place_cursor(5, 1);
    EXPECT_EQ(enter("  abc  \r", "Choice:"), "abc");
    EXPECT_EQ(screen().row_text(5), "Choice:  abc");
    EXPECT_EQ(screen().cursor_row(), 6);
    EXPECT_EQ(screen().cursor_column(), 1);
}

TEST_F(LineEntryTest, EnterAloneGivesTheEmptyText) {
    EXPECT_EQ(enter("\r"), "");
    EXPECT_EQ(screen().cursor_row(), 2);
}

TEST_F(LineEntryTest, ACommaIsRefusedWithRedoFromStart) {
    EXPECT_EQ(enter("a,b\r\"a,b\"\r"), "a,b");
    EXPECT_EQ(screen().row_text(1), "? a,b");
    EXPECT_EQ(screen().row_text(2), "");
    EXPECT_EQ(screen().row_text(3), "Redo from start");
    EXPECT_EQ(screen().row_text(4), "? \"a,b\"");
    EXPECT_EQ(screen().cursor_row(), 5);
}

TEST_F(LineEntryTest, EditsAreRedrawnWithoutLeftovers) {
    const std::string keys = std::string("abcd") + left + left + "\b" + end + "\b" + "\r";
    EXPECT_EQ(enter(keys), "ac");
    EXPECT_EQ(screen().row_text(1), "? ac");
}

TEST_F(LineEntryTest, RefusedKeysClickAndAreDropped) {
    EXPECT_EQ(enter("a\x1b"
                    "b\r"),
              "ab");
    EXPECT_EQ(tones.tones.size(), 1u);
    EXPECT_EQ(clock.now(), Instant{0});
}

TEST_F(LineEntryTest, CtrlCBreaksRightAfterTheTypedText) {
    terminal.push_keys("ab\x03");
    EXPECT_THROW(line_entry(console, speaker, "? "), BreakRequest);
    EXPECT_EQ(screen().cursor_row(), 1);
    EXPECT_EQ(screen().cursor_column(), 5);
}

TEST_F(LineEntryTest, AnEntryOfExactlyOneRowEndsOneRowBelow) {
    EXPECT_EQ(enter(std::string(78, 'x') + "\r", "> ").size(), 78u);
    EXPECT_EQ(screen().cursor_row(), 2);
    EXPECT_EQ(screen().row_text(2), "");
}

TEST_F(LineEntryTest, LongLinesWrapAndScrollOnTheLastRow) {
    console.place_cursor(25, 1);
    console.print("status");
    console.place_cursor(24, 1);
    const std::string typed = std::string(78, 'a') + std::string(22, 'b');
    EXPECT_EQ(enter(typed + "\r"), typed);
    EXPECT_EQ(screen().row_text(22), "? " + std::string(78, 'a'));
    EXPECT_EQ(screen().row_text(23), std::string(22, 'b'));
    EXPECT_EQ(screen().row_text(24), "");
    EXPECT_EQ(screen().row_text(25), "status");
    EXPECT_EQ(screen().cursor_row(), 24);
    EXPECT_EQ(screen().cursor_column(), 1);
}

TEST_F(LineEntryTest, EditingAWrappedLineRedrawsBothRows) {
    const std::string keys = std::string(80, 'a') + home + del + del + "\r";
    EXPECT_EQ(enter(keys), std::string(78, 'a'));
    EXPECT_EQ(screen().row_text(1), "? " + std::string(78, 'a'));
    EXPECT_EQ(screen().row_text(2), "");
    EXPECT_EQ(screen().cursor_row(), 2);
}

TEST_F(LineEntryTest, AWaitForAnUnscriptedKeyFailsTheTest) { EXPECT_THROW(enter("abc"), std::runtime_error); }

}  // namespace
}  // namespace cobaltine
