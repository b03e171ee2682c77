#include "services/screen.hpp"

#include <stdexcept>

#include "services/failure.hpp"

namespace cobaltine {

Screen::Screen() = default;

std::uint8_t Screen::current_attribute() const {
    int attribute = (background_ & 7) * 16 + (foreground_ & 15);
    if (foreground_ >= 16) attribute += 0x80;  // blinking
    return static_cast<std::uint8_t>(attribute);
}

void Screen::clear() {
    const Cell blank{' ', current_attribute()};
    for (auto& row : cells_) row.fill(blank);
    row_ = 1;
    column_ = 1;
    pending_wrap_ = false;
    touch();
}

void Screen::set_colours(std::optional<int> foreground, std::optional<int> background) {
    if (foreground && (*foreground < 0 || *foreground > 31))
        fail(FailureKind::range, failure_text::illegal_function_call, "set colours");
    if (background && (*background < 0 || *background > 15))
        fail(FailureKind::range, failure_text::illegal_function_call, "set colours");
    if (foreground) foreground_ = *foreground;
    if (background) background_ = *background;
}

void Screen::place_cursor(int row, int column) {
    if (row < 1 || row > rows || column < 1 || column > columns)
        fail(FailureKind::range, failure_text::illegal_function_call, "place cursor");
    row_ = row;
    column_ = column;
    pending_wrap_ = false;
    touch();
}

void Screen::print(std::string_view text, bool with_line_end) {
    // The fit rule: a text that does not fit in the rest of the row starts on the next one.
    const auto cells_left = static_cast<std::size_t>(columns + 1 - column_);
    if (!text.empty() && column_ != 1 && text.size() > cells_left) line_end();
    for (char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        if (const std::optional<PrintControl> control_code = print_control(code)) control(*control_code);
        else put(code);
    }
    if (with_line_end) line_end();
}

void Screen::line_end() {
    pending_wrap_ = false;
    if (row_ >= print_rows) {
        // Rows 24 and 25 both end in a scroll of the print area; row 25 itself never moves.
        scroll_print_area();
        row_ = print_rows;
    } else {
        ++row_;
    }
    column_ = 1;
    touch();
}

void Screen::put(std::uint8_t code) {
    if (pending_wrap_) line_end();
    cells_[row_ - 1][column_ - 1] = Cell{code, current_attribute()};
    if (column_ == columns) pending_wrap_ = true;  // shown in column 80 until the next character or line end
    else ++column_;
    touch();
}

std::optional<PrintControl> print_control(std::uint8_t code) {
    const auto control = static_cast<PrintControl>(code);
    switch (control) {
    case PrintControl::bell:
    case PrintControl::backspace:
    case PrintControl::tab:
    case PrintControl::line_feed:
    case PrintControl::home:
    case PrintControl::clear:
    case PrintControl::carriage_return:
    case PrintControl::cursor_right:
    case PrintControl::cursor_left:
    case PrintControl::cursor_up:
    case PrintControl::cursor_down: return control;
    }
    return std::nullopt;
}

void Screen::control(PrintControl code) {
    switch (code) {
    case PrintControl::bell:
        if (bell_) bell_();
        return;
    case PrintControl::backspace:
        if (pending_wrap_) {
            pending_wrap_ = false;  // the cursor stood just past column 80
        } else {
            if (column_ == 1) return;
            --column_;
        }
        cells_[row_ - 1][column_ - 1] = Cell{' ', current_attribute()};
        break;
    case PrintControl::tab:
        do put(' ');
        while (!pending_wrap_ && (column_ - 1) % 8 != 0);
        break;
    case PrintControl::line_feed:
    case PrintControl::carriage_return: line_end(); return;
    case PrintControl::home:
        row_ = 1;
        column_ = 1;
        pending_wrap_ = false;
        break;
    case PrintControl::clear: {
        const Cell blank{' ', current_attribute()};
        for (int r = 0; r < print_rows; ++r) cells_[r].fill(blank);
        row_ = 1;
        column_ = 1;
        pending_wrap_ = false;
        break;
    }
    case PrintControl::cursor_right:
        if (!pending_wrap_ && column_ < columns) ++column_;
        pending_wrap_ = false;
        break;
    case PrintControl::cursor_left:
        if (!pending_wrap_ && column_ > 1) --column_;
        pending_wrap_ = false;
        break;
    case PrintControl::cursor_up:
        if (row_ > 1) --row_;
        pending_wrap_ = false;
        break;
    case PrintControl::cursor_down:
        if (row_ < print_rows) ++row_;
        pending_wrap_ = false;
        break;
    }
    touch();
}

void Screen::scroll_print_area() {
    for (int r = 0; r + 1 < print_rows; ++r) cells_[r] = cells_[r + 1];
    cells_[print_rows - 1].fill(Cell{' ', current_attribute()});
}

const Cell& Screen::cell(int row, int column) const {
    if (row < 1 || row > rows || column < 1 || column > columns) throw std::out_of_range("screen cell");
    return cells_[row - 1][column - 1];
}

std::string Screen::row_codes(int row) const {
    if (row < 1 || row > rows) throw std::out_of_range("screen row");
    std::string codes(columns, ' ');
    for (int c = 0; c < columns; ++c) codes[c] = static_cast<char>(cells_[row - 1][c].code);
    return codes;
}

std::string Screen::row_text(int row) const {
    std::string text = row_codes(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace cobaltine
