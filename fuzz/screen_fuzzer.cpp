// The print rules under random texts, colours, placements, line ends and clears: the cursor
// stays within rows 1 to 25 and columns 1 to 80, a pending wrap stands only in column 80, a
// placement fails exactly when it is off the screen, and nothing but a placement brings the
// cursor to row 25 or lets printing change that row (it never scrolls).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "services/failure.hpp"
#include "services/screen.hpp"

namespace {

using cobaltine::Cell;
using cobaltine::Screen;

std::vector<Cell> last_row(const Screen& screen) {
    std::vector<Cell> cells;
    for (int column = 1; column <= Screen::columns; ++column) cells.push_back(screen.cell(Screen::rows, column));
    return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Screen screen;
    std::size_t at = 0;
    auto next = [&] { return at < size ? static_cast<int>(data[at++]) : 0; };
    while (at < size) {
        const int operation = next();
        const bool was_on_last_row = screen.cursor_row() == Screen::rows;
        const std::vector<Cell> before = last_row(screen);
        bool may_change_last_row = was_on_last_row;
        bool placed = false;
        switch (operation % 6) {
        case 0:
        case 1: {  // the most of the input goes into texts
            const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(next()), size - at);
            screen.print(std::string(reinterpret_cast<const char*>(data + at), length), (operation & 0x10) != 0);
            at += length;
            break;
        }
        case 2: {
            const int foreground = next() - 8, background = next() - 8;
            const bool valid = foreground >= 0 && foreground <= 31 && background >= 0 && background <= 15;
            try {
                screen.set_colours(foreground, background);
                FUZZ_CHECK(valid);
            } catch (const cobaltine::Failure&) {
                FUZZ_CHECK(!valid);
            }
            break;
        }
        case 3: {
            const int row = next() % 28 - 1, column = next() % 83 - 1;
            const bool valid = row >= 1 && row <= Screen::rows && column >= 1 && column <= Screen::columns;
            try {
                screen.place_cursor(row, column);
                FUZZ_CHECK(valid && screen.cursor_row() == row && screen.cursor_column() == column);
                placed = true;
            } catch (const cobaltine::Failure&) {
                FUZZ_CHECK(!valid);
            }
            break;
        }
        case 4: screen.line_end(); break;
        default: screen.clear(); may_change_last_row = true;
        }
        FUZZ_CHECK(screen.cursor_row() >= 1 && screen.cursor_row() <= Screen::rows);
        FUZZ_CHECK(screen.cursor_column() >= 1 && screen.cursor_column() <= Screen::columns);
        FUZZ_CHECK(!screen.pending_wrap() || screen.cursor_column() == Screen::columns);
        if (!was_on_last_row && !placed) FUZZ_CHECK(screen.cursor_row() < Screen::rows);
        if (!may_change_last_row) FUZZ_CHECK(last_row(screen) == before);
    }
    return 0;
}
