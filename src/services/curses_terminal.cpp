#include "services/curses_terminal.hpp"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "services/cp437.hpp"
#include "services/failure.hpp"
#include "services/key_decoder.hpp"
#include "services/pc_palette.hpp"
#include "services/signals.hpp"

namespace cobaltine {

namespace {

constexpr const char* ctrl_c_key = "\x03";
constexpr const char* escape_key = "\x1b";

// SIGWINCH, delivered through a self-pipe so that a waiting poll() wakes up. Ours instead of
// ncurses' own handler, which only takes effect at the next key read.
volatile sig_atomic_t resize_pending = 0;
int resize_pipe[2] = {-1, -1};
struct sigaction previous_winch_action {};

extern "C" void on_resize_signal(int) {
    const int saved_errno = errno;
    resize_pending = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(resize_pipe[1], &byte, 1);
    errno = saved_errno;
}

void watch_resizes() {
    if (resize_pipe[0] < 0 && ::pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot create the resize pipe: ") + std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = on_resize_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, &previous_winch_action);
}

void stop_watching_resizes() { ::sigaction(SIGWINCH, &previous_winch_action, nullptr); }

void drain_resize_pipe() {
    char bytes[64];
    while (::read(resize_pipe[0], bytes, sizeof bytes) > 0) {
    }
    resize_pending = 0;
}

// Glyphs need a UTF-8 character type; a C locale on a UTF-8 terminal is common in containers.
void use_utf8_characters() {
    ::setlocale(LC_CTYPE, "");
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) ::setlocale(LC_CTYPE, "C.UTF-8");
}

bool has_string_capability(const char* name) {
    const char* value = ::tigetstr(name);
    // (char*)-1 is how terminfo says "not a string capability".
    return value != nullptr && value != reinterpret_cast<const char*>(-1) &&  // NOLINT(performance-no-int-to-ptr)
           *value != '\0';
}

// Colour pairs: one per PC foreground (16) and background (8) when the terminal has room,
// else one per dark foreground and background, bright ones being drawn bold.
struct Palette {
    bool colour = false;
    int colours = 0;
    bool pair_per_bright = false;

    short pair(int fg, int bg) const {
        if (!colour) return 0;
        const int number = pair_per_bright ? 1 + bg * 16 + fg : 1 + bg * 8 + (fg & 7);
        return number < COLOR_PAIRS ? static_cast<short>(number) : short{0};
    }

    void set_up() {
        colour = ::has_colors();
        if (!colour) return;
        ::start_color();
        colours = COLORS;
        pair_per_bright = colours >= 16 && COLOR_PAIRS > 16 * 8;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < (pair_per_bright ? 16 : 8); ++fg)
                if (const short p = pair(fg, bg); p != 0)
                    ::init_pair(p, static_cast<short>(terminal_colour(fg, colours).index),
                                static_cast<short>(terminal_colour(bg, colours).index));
    }

    attr_t attributes(std::uint8_t attribute) const {
        const int fg = attribute_foreground(attribute);
        const int bg = attribute_background(attribute);
        attr_t result = A_NORMAL;
        if (attribute_blinks(attribute)) result |= A_BLINK;
        if (fg >= 8 && !pair_per_bright) result |= A_BOLD;  // no bright colour of its own
        if (!colour && bg != 0) result |= A_REVERSE;
        return result;
    }
};

Palette palette;  // curses itself is one per process, and so is its terminal

cchar_t cell_glyph(const Cell& cell) {
    const wchar_t text[2] = {static_cast<wchar_t>(cp437::glyph(cell.code)), L'\0'};
    cchar_t out{};
    ::setcchar(&out, text, palette.attributes(cell.attribute),
               palette.pair(attribute_foreground(cell.attribute), attribute_background(cell.attribute)), nullptr);
    return out;
}

std::vector<std::string> wrap_words(const std::string& text, int width) {
    std::vector<std::string> lines(1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!lines.back().empty() && static_cast<int>(lines.back().size() + 1 + word.size()) > width)
            lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += word;
        start = end + 1;
    }
    return lines;
}

int poll_timeout_ms(Instant deadline) {
    if (deadline == forever) return -1;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

CursesTerminal::CursesTerminal() {
    use_utf8_characters();
    watch_resizes();
    curses_ = ::newterm(nullptr, stdout, stdin);
    if (curses_ == nullptr) {
        stop_watching_resizes();
        const char* type = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot use the terminal of type \"") + (type ? type : "") + "\"");
    }
    ::set_term(curses_);
    input_fd_ = ::fileno(stdin);
    ::raw();  // Ctrl+C is a key (3), not a signal; Ctrl+S and Ctrl+Q are keys too
    ::noecho();
    ::nonl();  // Enter reads as 13
    ::intrflush(stdscr, FALSE);
    ::keypad(stdscr, TRUE);
    ::nodelay(stdscr, TRUE);
    ::set_escdelay(escape_delay_ms);
    ::curs_set(1);
    alternate_screen_ = has_string_capability("smcup");
    palette.set_up();
    too_small_ = LINES < Screen::rows || COLS < Screen::columns;
}

CursesTerminal::~CursesTerminal() { restore(); }

void CursesTerminal::restore() {
    if (curses_ == nullptr) return;
    ::endwin();
    // Leaving the alternate screen takes the picture with it: write it out as plain text.
    if (alternate_screen_ && captured_) write_last_screen();
    ::delscreen(curses_);
    curses_ = nullptr;
    stop_watching_resizes();
}

void CursesTerminal::suspend() {
    if (curses_ == nullptr) return;
    ::def_prog_mode();
    ::endwin();
}

void CursesTerminal::resume() {
    if (curses_ == nullptr) return;
    // Our modes come back at once so keys are read raw again; the picture is repainted in
    // full only when the model next changes, so the child's output stays until then.
    ::reset_prog_mode();
    ::clearok(curscr, TRUE);
}

void CursesTerminal::write_last_screen() const {
    std::vector<std::string> rows;
    for (const auto& row : model_) {
        std::string codes;
        for (const Cell& cell : row) codes += static_cast<char>(cell.code);
        std::string text = cp437::to_utf8(codes);
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(std::move(text));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    for (const std::string& row : rows) {
        std::fputs(row.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

void CursesTerminal::show(const Screen& screen, bool force) {
    if (curses_ == nullptr) return;
    if (resize_pending) follow_resize();
    if (captured_ && screen.generation() == captured_generation_) return;
    const auto now = std::chrono::steady_clock::now();
    // Within the interval the change waits for the next call after it, or a forced one.
    if (!force && captured_ && now - last_refresh_ < refresh_interval) return;
    capture(screen);
    last_refresh_ = now;
    render();
}

void CursesTerminal::capture(const Screen& screen) {
    for (int row = 1; row <= Screen::rows; ++row)
        for (int column = 1; column <= Screen::columns; ++column)
            model_[row - 1][column - 1] = screen.cell(row, column);
    cursor_row_ = screen.cursor_row();
    cursor_column_ = screen.cursor_column();
    captured_generation_ = screen.generation();
    captured_ = true;
}

void CursesTerminal::render() {
    if (too_small_) draw_notice();
    else draw_cells();
    ::wnoutrefresh(stdscr);
    ::doupdate();
}

void CursesTerminal::draw_cells() {
    if (full_redraw_) {
        ::werase(stdscr);  // a larger terminal's cells beyond 80 x 25 stay blank
        ::clearok(curscr, TRUE);
    }
    std::array<cchar_t, Screen::columns> line{};
    for (int row = 0; row < Screen::rows; ++row) {
        if (!full_redraw_ && model_[row] == drawn_[row]) continue;
        for (int column = 0; column < Screen::columns; ++column) line[column] = cell_glyph(model_[row][column]);
        mvwadd_wchnstr(stdscr, row, 0, line.data(), Screen::columns);
        drawn_[row] = model_[row];
    }
    full_redraw_ = false;
    ::wmove(stdscr, cursor_row_ - 1, cursor_column_ - 1);
}

void CursesTerminal::draw_notice() {
    ::werase(stdscr);
    const std::string notice = "Cobaltine needs a terminal of at least " + std::to_string(Screen::columns) + " x " +
                               std::to_string(Screen::rows) + "; this one is " + std::to_string(COLS) + " x " +
                               std::to_string(LINES) + ". Please enlarge it.";
    const auto lines = wrap_words(notice, COLS);
    for (int row = 0; row < static_cast<int>(lines.size()) && row < LINES; ++row)
        mvwaddnstr(stdscr, row, 0, lines[row].c_str(), COLS);
    full_redraw_ = true;  // whatever was drawn is gone
}

void CursesTerminal::follow_resize() {
    drain_resize_pipe();
    winsize size{};
    if (::ioctl(::fileno(stdout), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        ::resize_term(size.ws_row, size.ws_col);
    too_small_ = LINES < Screen::rows || COLS < Screen::columns;
    full_redraw_ = true;
    render();
}

std::string CursesTerminal::fetch_key() {
    for (;;) {
        wint_t value = 0;
        const int status = ::wget_wch(stdscr, &value);
        if (status == ERR) return {};
        const DecodedKey key = decode_key(status == KEY_CODE_YES, static_cast<std::uint32_t>(value));
        if (key.kind == DecodedKey::Kind::key) return key.text;
        if (key.kind == DecodedKey::Kind::refused) bell();
    }
}

std::string CursesTerminal::read_key() {
    throw_if_terminated();
    if (curses_ == nullptr) return {};
    if (resize_pending) follow_resize();
    if (too_small_) {
        take_hidden_keys();
        return {};
    }
    if (!held_keys_.empty()) {
        std::string key = std::move(held_keys_.front());
        held_keys_.pop_front();
        return key;
    }
    return fetch_key();
}

bool CursesTerminal::hold_key() {
    if (!held_keys_.empty()) return true;
    std::string key = fetch_key();
    if (key.empty()) return false;
    held_keys_.push_back(std::move(key));
    return true;
}

void CursesTerminal::take_hidden_keys() {
    for (std::string key = fetch_key(); !key.empty(); key = fetch_key()) {
        if (key == ctrl_c_key) throw Terminated(SIGINT);
        if (key == "q" || key == "Q" || key == escape_key) throw QuitRequest();
        held_keys_.push_back(std::move(key));
    }
}

bool CursesTerminal::await_input(int timeout_ms) {
    pollfd watched[3] = {
        {termination_fd(), POLLIN, 0},
        {resize_pipe[0], POLLIN, 0},
        {input_fd_, POLLIN, 0},
    };
    if (::poll(watched, 3, timeout_ms) < 0) {
        if (errno == EINTR) return false;
        throw std::runtime_error(std::string("cannot wait for a key: ") + std::strerror(errno));
    }
    if (watched[0].revents != 0) throw_if_terminated();
    if (watched[1].revents != 0) follow_resize();
    if (too_small_ && (watched[2].revents & POLLIN) != 0) take_hidden_keys();
    if ((watched[2].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
    // The terminal went away; whatever it still held comes first.
    if (hold_key()) return true;
    throw Terminated(SIGHUP);
}

bool CursesTerminal::wait_for_key(Instant deadline) {
    for (;;) {
        throw_if_terminated();
        if (curses_ == nullptr) return false;
        if (resize_pending) follow_resize();
        // ncurses may already hold input that poll() cannot see (the rest of a sequence).
        if (too_small_) take_hidden_keys();
        else if (hold_key()) return true;
        const int timeout = poll_timeout_ms(deadline);
        if (timeout == 0) return false;
        if (await_input(timeout)) return true;
    }
}

void CursesTerminal::bell() {
    if (curses_ != nullptr) ::beep();
}

}  // namespace cobaltine
