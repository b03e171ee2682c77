#pragma once
// The screen and keys together, as every command uses them: drawing goes into the Screen
// and reaches the terminal through coalesced refreshes; every key wait refreshes first.
#include <string>
#include <string_view>

#include "services/screen.hpp"
#include "services/terminal.hpp"

namespace cobaltine {

class Console {
public:
    explicit Console(Terminal& terminal) : terminal_(terminal) {}

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }

    void clear() {
        screen_.clear();
        changed();
    }
    void set_colours(std::optional<int> fg, std::optional<int> bg = std::nullopt) { screen_.set_colours(fg, bg); }
    void place_cursor(int row, int column) {
        screen_.place_cursor(row, column);
        changed();
    }
    void print(std::string_view text, bool line_end = false) {
        screen_.print(text, line_end);
        changed();
    }
    void print_line(std::string_view text) { print(text, true); }
    void line_end() {
        screen_.line_end();
        changed();
    }

    // Read key without waiting: never blocks.
    std::string read_key() { return terminal_.read_key(); }
    // Blocks until a key is waiting; the screen is refreshed before the wait.
    void wait_until_key_waiting() {
        refresh();
        terminal_.wait_for_key(forever);
    }
    // Blocks until a key arrives and returns it.
    std::string wait_key() {
        for (;;) {
            std::string key = read_key();
            if (!key.empty()) return key;
            wait_until_key_waiting();
        }
    }
    void refresh() { terminal_.show(screen_, true); }
    Terminal& terminal() { return terminal_; }

private:
    void changed() { terminal_.show(screen_, false); }

    Terminal& terminal_;
    Screen screen_;
};

}  // namespace cobaltine
