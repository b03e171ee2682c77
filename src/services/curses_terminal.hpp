#pragma once
// The real terminal: ncursesw on the process's own terminal (stdin and stdout).
//
// The program draws only into the Screen; show() copies its cells out, each CP437 code as
// its Unicode glyph and each attribute as the nearest of the terminal's colours. Unforced
// refreshes are coalesced to one per refresh_interval, so a fast run of prints costs a
// copy of the model and no terminal output. Keys are read without waiting; wait_for_key()
// blocks in poll() on the keyboard, the termination pipe and the resize pipe, so a waiting
// program uses no processor time. A terminal smaller than 80 x 25 gets a notice and no
// drawing until it has been enlarged; its keys wait for the screen, except the ones that
// leave: Ctrl+C ends the program at once (as SIGINT), q and Esc quit (QuitRequest). The terminal is given back, with
// the last screen written out as plain text, by restore() or the destructor.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "services/screen.hpp"
#include "services/terminal.hpp"

struct screen;  // ncurses' SCREEN

namespace cobaltine {

class CursesTerminal final : public Terminal {
public:
    static constexpr std::chrono::milliseconds refresh_interval{8};
    static constexpr int escape_delay_ms = 25;  // a lone ESC is ESC after this long

    // Takes over stdin and stdout; throws std::runtime_error when the terminal type is unknown.
    CursesTerminal();
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    void show(const Screen& screen, bool force) override;
    std::string read_key() override;
    bool wait_for_key(Instant deadline) override;  // deadline on the steady clock
    void bell() override;
    void suspend() override;
    void resume() override;

    // Gives the terminal back (idempotent): the shell's modes and the main screen, then the
    // last screen as UTF-8 text so that it stays readable there.
    void restore();

    bool too_small() const { return too_small_; }

private:
    using Rows = std::array<std::array<Cell, Screen::columns>, Screen::rows>;

    void capture(const Screen& screen);
    void render();
    void draw_cells();
    void draw_notice();
    void follow_resize();
    std::string fetch_key();
    // True when a key is read ahead, or ncurses holds one that poll() cannot see.
    bool hold_key();
    // Up to timeout_ms on the termination and resize pipes and the keyboard; deals with what
    // woke it. True when a key is now held (a terminal that went away left one behind).
    bool await_input(int timeout_ms);
    // While the screen cannot be seen: takes the keys typed so far, holding them for later,
    // and throws for the ones that leave.
    void take_hidden_keys();
    void write_last_screen() const;

    ::screen* curses_ = nullptr;
    int input_fd_ = -1;
    bool alternate_screen_ = false;
    bool too_small_ = false;
    bool full_redraw_ = true;

    Rows model_{};  // the Screen as last captured
    Rows drawn_{};  // what the terminal shows
    int cursor_row_ = 1;
    int cursor_column_ = 1;
    bool captured_ = false;
    std::uint64_t captured_generation_ = 0;
    std::chrono::steady_clock::time_point last_refresh_{};

    std::deque<std::string> held_keys_;  // keys taken while waiting, for read_key
};

}  // namespace cobaltine
