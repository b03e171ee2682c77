#pragma once
// End-to-end harness: runs a real binary in a pseudo-terminal and reads its screen back
// through libvterm, the way a user's terminal would show it.
//
// Nothing here sleeps: every wait polls the pty master (and a pidfd for the exit) with the
// time that is left, feeding each chunk of output to the terminal emulator and testing the
// caller's condition after each one. Every descriptor is closed by RAII; a child still
// running at the end is killed.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;
struct VTermScreen;

namespace cobaltine::e2e {

using namespace std::chrono_literals;

// Where the test programs are built.
std::string bin_path(std::string_view program);

// Keys that a terminal sends as sequences; press() lets the emulated terminal encode them, so
// cursor keys follow the mode that the program asked for (application cursor keys).
enum class Key { escape, enter, backspace, tab, up, down, left, right, home, end, insert, del, page_up, page_down };

struct Colour {
    bool is_default = false;                    // the terminal's own default colour
    std::optional<int> index;                   // palette index when the program chose one
    std::uint8_t red = 0, green = 0, blue = 0;  // as the palette shows it
};

struct CellView {
    std::string text;  // the character as UTF-8 ("" for an empty cell)
    Colour foreground;
    Colour background;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
};

struct Options {
    std::string program;                                           // path of the executable
    std::vector<std::string> arguments;                            // after argv[0]
    std::vector<std::pair<std::string, std::string>> environment;  // added or replaced
    std::string working_directory;                                 // empty: the test's own
    int rows = 25;
    int columns = 80;
};

struct ExitStatus {
    bool exited = false;  // normal exit, code valid
    int code = -1;
    int signal = 0;  // when killed by a signal
};

class PtySession {
public:
    explicit PtySession(Options options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    using Condition = std::function<bool(const PtySession&)>;
    // Feeds output to the screen until the condition holds (true) or the timeout passes or
    // the program ends without it holding (a failure naming what was expected, with the
    // whole screen).
    ::testing::AssertionResult wait_until(std::string_view expected, const Condition& condition,
                                          std::chrono::milliseconds timeout = 10s);
    // Shorthand: some row contains the text.
    ::testing::AssertionResult wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 10s);

    // Keeps the screen up to date for a while (for measurements, never for the screen).
    void pump_for(std::chrono::milliseconds duration);

    // For measurements: every byte the program wrote to its terminal so far.
    std::uint64_t output_bytes() const { return output_bytes_; }
    // For measurements: with rendering off the output is still taken in and counted (the
    // program never waits on a full pty) and shown to the watcher, but the screen stands
    // still. Conditions then have to look at what the watcher saw.
    using OutputWatcher = std::function<void(std::string_view chunk)>;
    void set_rendering(bool on, OutputWatcher watcher = {});

    void send(std::string_view bytes);  // raw bytes, as typed text arrives (UTF-8)
    void press(Key key);
    void press_function_key(int number);  // F1 to F12
    void press_ctrl(char letter);         // Ctrl+C is press_ctrl('c')
    void resize(int rows, int columns);
    void kill(int signal_number);
    // Waits for the program to end, taking in all its output; nullopt on timeout.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = 10s);

    pid_t pid() const { return pid_; }
    bool running() const { return !status_.has_value(); }

    // Reading the screen: rows and columns from 1.
    std::string row_text(int row) const;  // UTF-8, trailing spaces trimmed
    std::string screen_text() const;      // every row, numbered, for failure messages
    bool contains(std::string_view text) const;
    CellView cell(int row, int column) const;
    std::pair<int, int> cursor() const;  // row, column
    bool cursor_visible() const { return cursor_visible_; }
    bool alternate_screen() const { return alternate_screen_; }
    // What the program's output set through escape sequences that the screen does not show:
    // the window title and icon name ("" until set), reverse video of the whole screen, and
    // mouse reporting (0: off).
    const std::string& title() const { return title_; }
    const std::string& icon_name() const { return icon_name_; }
    bool reverse_screen() const { return reverse_screen_; }
    int mouse_mode() const { return mouse_mode_; }
    int bells() const { return bells_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // The pty's modes as the program left them (shared by both ends of the pty).
    termios tty_modes() const;

private:
    enum class Event { output, ended, timeout };
    Event pump(std::chrono::steady_clock::time_point deadline);
    bool read_output();
    void reap();

    friend struct VTermHooks;

    int master_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    bool output_closed_ = false;
    std::optional<ExitStatus> status_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_;
    int columns_;
    bool cursor_visible_ = true;
    bool alternate_screen_ = false;
    std::string title_;
    std::string icon_name_;
    bool reverse_screen_ = false;
    int mouse_mode_ = 0;
    int bells_ = 0;
    std::uint64_t output_bytes_ = 0;
    bool rendering_ = true;
    OutputWatcher watcher_;
};

}  // namespace cobaltine::e2e
