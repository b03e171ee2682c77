#include "services/screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "services/failure.hpp"

namespace cobaltine {
namespace {

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

struct Position {
    int row;
    int column;
    bool pending;
};

Position where(const Screen& s) { return {s.cursor_row(), s.cursor_column(), s.pending_wrap()}; }

void expect_at(const Screen& s, int row, int column, bool pending = false) {
    EXPECT_EQ(s.cursor_row(), row);
    EXPECT_EQ(s.cursor_column(), column);
    EXPECT_EQ(s.pending_wrap(), pending);
}

TEST(Screen, AttributeFormula) {
    struct Case {
        int fg, bg;
        std::uint8_t attribute;
    };
    for (const Case& c : {Case{7, 0, 0x07}, Case{28, 0, 0x8C}, Case{15, 1, 0x1F}, Case{16, 7, 0xF0}, Case{31, 15, 0xFF},
                          Case{0, 8, 0x00}}) {
        Screen s;
        s.set_colours(c.fg, c.bg);
        EXPECT_EQ(s.current_attribute(), c.attribute) << c.fg << " on " << c.bg;
        s.print("x");
        EXPECT_EQ(s.cell(1, 1).attribute, c.attribute);
    }
}

TEST(Screen, SetColoursKeepsWhatIsNotGiven) {
    Screen s;
    s.set_colours(1, 2);
    s.set_colours(28);
    EXPECT_EQ(s.current_attribute(), 0xAC);
    s.set_colours(std::nullopt, 0);
    EXPECT_EQ(s.current_attribute(), 0x8C);
}

TEST(Screen, ClearFillsAllRowsInCurrentColoursAndHomesTheCursor) {
    Screen s;
    s.place_cursor(25, 3);
    s.print("row 25");
    s.set_colours(7, 1);
    s.clear();
    expect_at(s, 1, 1);
    EXPECT_EQ(s.row_text(25), "");
    EXPECT_EQ(s.cell(25, 80), (Cell{' ', 0x17}));
}

TEST(Screen, PlaceCursorOutsideTheScreenIsIllegal) {
    for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
        Screen s;
        try {
            s.place_cursor(row, column);
            ADD_FAILURE() << row << "," << column << " accepted";
        } catch (const Failure& f) {
            EXPECT_STREQ(f.what(), "Illegal function call");
        }
    }
    Screen s;
    s.place_cursor(25, 80);
    expect_at(s, 25, 80);
}

TEST(Screen, RowOfExactlyEightyCharactersAndALineEndAdvancesOneRow) {
    Screen s;
    s.print(repeat('a', 80));
    expect_at(s, 1, 80, true);
    s.line_end();
    expect_at(s, 2, 1);
    EXPECT_EQ(s.row_text(2), "");

    Screen t;
    t.print(repeat('b', 80), true);
    expect_at(t, 2, 1);
}

TEST(Screen, PendingWrapPutsTheNextCharacterOnTheNextRow) {
    Screen s;
    s.print(repeat('a', 80));
    s.print("z");
    expect_at(s, 2, 2);
    EXPECT_EQ(s.row_text(2), "z");
    EXPECT_EQ(s.row_text(1), repeat('a', 80));
}

TEST(Screen, FitRule) {
    struct Case {
        int column;
        int length;
        Position after;
    };
    for (const Case& c : {Case{75, 10, {2, 11, false}}, Case{75, 6, {1, 80, true}}, Case{75, 7, {2, 8, false}},
                          Case{1, 85, {2, 6, false}}, Case{75, 0, {1, 75, false}}}) {
        Screen s;
        s.place_cursor(1, c.column);
        s.print(repeat('x', c.length));
        const Position p = where(s);
        EXPECT_EQ(p.row, c.after.row) << c.column << "+" << c.length;
        EXPECT_EQ(p.column, c.after.column) << c.column << "+" << c.length;
        EXPECT_EQ(p.pending, c.after.pending) << c.column << "+" << c.length;
    }
}

TEST(Screen, LineEndOnRow24ScrollsThePrintAreaOnly) {
    Screen s;
    s.print("first", true);
    s.place_cursor(24, 1);
    s.print("last");
    s.place_cursor(25, 1);
    s.print("status");
    s.place_cursor(24, 5);
    s.line_end();
    expect_at(s, 24, 1);
    EXPECT_EQ(s.row_text(1), "");
    EXPECT_EQ(s.row_text(23), "last");
    EXPECT_EQ(s.row_text(24), "");
    EXPECT_EQ(s.row_text(25), "status");

    // A line end on row 25 scrolls rows 1 to 24 too and lands on row 24.
    s.place_cursor(25, 7);
    s.line_end();
    expect_at(s, 24, 1);
    EXPECT_EQ(s.row_text(22), "last");
    EXPECT_EQ(s.row_text(25), "status");
}

TEST(Screen, ControlCodes) {
    struct Case {
        const char* name;
        int start_column;
        std::string text;
        Position after;
        std::string row1;
    };
    const Case cases[] = {
        {"backspace blanks the cell to the left", 1, "abc\b", {1, 3, false}, "ab"},
        {"backspace does nothing in column 1", 1, "\b", {1, 1, false}, ""},
        {"tab to column 9", 1, "a\t", {1, 9, false}, "a"},
        {"tab from column 9 to 17", 9, "\t", {1, 17, false}, ""},
        {"tab at the last stop fills the row", 75, "\t", {1, 80, true}, ""},
        {"line feed", 5, "a\nb", {2, 2, false}, "    a"},
        {"carriage return", 5, "a\rb", {2, 2, false}, "    a"},
        {"home",
         40,
         "a\x0b"
         "b",
         {1, 2, false},
         "b" + repeat(' ', 38) + "a"},
        {"right, left", 10, "\x1c\x1c\x1d", {1, 11, false}, ""},
        {"left stops at column 1", 1, "\x1d", {1, 1, false}, ""},
        {"up, down", 1, "\x1f\x1f\x1e", {2, 1, false}, ""},
        {"other codes are glyphs",
         1,
         std::string("\0\x15\x1b\xff\x7f", 5),
         {1, 6, false},
         std::string("\0\x15\x1b\xff\x7f", 5)},
    };
    for (const Case& c : cases) {
        Screen s;
        s.place_cursor(1, c.start_column);
        s.print(c.text);
        const Position p = where(s);
        EXPECT_EQ(p.row, c.after.row) << c.name;
        EXPECT_EQ(p.column, c.after.column) << c.name;
        EXPECT_EQ(p.pending, c.after.pending) << c.name;
        EXPECT_EQ(s.row_text(1), c.row1) << c.name;
    }
}

TEST(Screen, BellCallsTheHookAndPrintsNothing) {
    Screen s;
    int bells = 0;
    s.on_bell([&] { ++bells; });
    s.print("a\a");
    EXPECT_EQ(bells, 1);
    expect_at(s, 1, 2);
    EXPECT_EQ(s.row_text(1), "a");
}

TEST(Screen, FormFeedClearsThePrintAreaButNotRow25) {
    Screen s;
    s.print("top");
    s.place_cursor(25, 1);
    s.print("status");
    s.place_cursor(10, 10);
    s.print("\f");
    expect_at(s, 1, 1);
    EXPECT_EQ(s.row_text(1), "");
    EXPECT_EQ(s.row_text(25), "status");
}

TEST(Screen, DownStopsAtTheEndOfThePrintArea) {
    Screen s;
    s.place_cursor(24, 1);
    s.print("\x1f");
    expect_at(s, 24, 1);
}

TEST(Screen, GenerationChangesWithEveryVisibleChange) {
    Screen s;
    auto g = s.generation();
    s.print("a");
    EXPECT_NE(s.generation(), g);
    g = s.generation();
    s.place_cursor(3, 3);
    EXPECT_NE(s.generation(), g);
}

TEST(Screen, RowCodesAreEightyRawBytes) {
    Screen s;
    s.print("\xda\xc4\xbf");
    const std::string codes = s.row_codes(1);
    ASSERT_EQ(codes.size(), 80u);
    EXPECT_EQ(codes.substr(0, 4), "\xda\xc4\xbf ");
    EXPECT_EQ(s.row_text(1), "\xda\xc4\xbf");
}

}  // namespace
}  // namespace cobaltine
