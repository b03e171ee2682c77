#pragma once
// The 80x25 text screen as the program sees it: CP437 codes with colour attributes, a
// cursor with a pending-wrap state, and the print rules. The program draws only here; a
// renderer copies the cells out, so no outside byte ever reaches the terminal raw.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cobaltine {

struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t attribute = 0x07;  // (bg & 7) * 16 + (fg & 15), + 80h when blinking
    bool operator==(const Cell&) const = default;
};

// The codes that printing carries out instead of showing; every other code is a glyph.
enum class PrintControl : std::uint8_t {
    bell = 7,
    backspace = 8,
    tab = 9,
    line_feed = 10,
    home = 11,
    clear = 12,
    carriage_return = 13,
    cursor_right = 28,
    cursor_left = 29,
    cursor_up = 30,
    cursor_down = 31,
};
std::optional<PrintControl> print_control(std::uint8_t code);

class Screen {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    static constexpr int print_rows = 24;  // printing scrolls rows 1 to 24 only

    Screen();

    void clear();  // current colours; cursor to 1,1
    void set_colours(std::optional<int> foreground, std::optional<int> background = std::nullopt);
    void place_cursor(int row, int column);                    // 1-based; else "Illegal function call"
    void print(std::string_view text, bool line_end = false);  // bytes are CP437 codes
    void line_end();

    const Cell& cell(int row, int column) const;  // 1-based
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    bool pending_wrap() const { return pending_wrap_; }
    std::uint8_t current_attribute() const;

    // The row's 80 codes as raw CP437 bytes, and trimmed of trailing spaces.
    std::string row_codes(int row) const;
    std::string row_text(int row) const;
    // Changes whenever a cell or the cursor changes; the renderer compares it.
    std::uint64_t generation() const { return generation_; }

    // Code 7 sounds a short beep through this hook (the speaker's click).
    void on_bell(std::function<void()> bell) { bell_ = std::move(bell); }

private:
    void put(std::uint8_t code);
    void control(PrintControl code);
    void scroll_print_area();
    void touch() { ++generation_; }

    std::array<std::array<Cell, columns>, rows> cells_{};
    int row_ = 1;
    int column_ = 1;
    bool pending_wrap_ = false;
    int foreground_ = 7;
    int background_ = 0;
    std::uint64_t generation_ = 0;
    std::function<void()> bell_;
};

}  // namespace cobaltine
