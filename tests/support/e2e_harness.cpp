#include "support/e2e_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include "services/cp437.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include "support/test_state.hpp"

extern char** environ;

namespace cobaltine::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int poll_timeout(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

[[noreturn]] void fail_system(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

bool replaced_by_us(std::string_view entry, const Options& options) {
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name == "TERM" || name == "LANG" || name == "LANGUAGE" || name == "LINES" || name == "COLUMNS" ||
        name == testing::state_home_variable || name.substr(0, 3) == "LC_")
        return true;
    for (const auto& [key, value] : options.environment)
        if (name == key) return true;
    return false;
}

std::vector<std::string> child_environment(const Options& options) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!replaced_by_us(*entry, options)) result.emplace_back(*entry);
    std::vector<std::pair<std::string, std::string>> settings{
        {"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}, {testing::state_home_variable, testing::test_state_home()}};
    for (const auto& setting : options.environment) {
        auto same =
            std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return s.first == setting.first; });
        if (same != settings.end()) same->second = setting.second;
        else settings.push_back(setting);
    }
    for (const auto& [key, value] : settings) result.push_back(key + "=" + value);
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

Colour colour_of(const VTermScreen* screen, VTermColor colour, bool foreground) {
    Colour result;
    result.is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
    if (VTERM_COLOR_IS_INDEXED(&colour) && !result.is_default) result.index = colour.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &colour);
    result.red = colour.rgb.red;
    result.green = colour.rgb.green;
    result.blue = colour.rgb.blue;
    return result;
}

}  // namespace

// libvterm's callbacks, with access to the session they report to.
struct VTermHooks {
    static void output(const char* bytes, std::size_t length, void* user) {
        // The terminal's answers to the program's queries go back to it.
        auto* self = static_cast<PtySession*>(user);
        while (length > 0) {
            const ssize_t written = ::write(self->master_, bytes, length);
            if (written > 0) {
                bytes += written;
                length -= static_cast<std::size_t>(written);
            } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd room{self->master_, POLLOUT, 0};
                ::poll(&room, 1, -1);
            } else {
                return;  // the program has gone; nobody is listening
            }
        }
    }
    static int property(VTermProp property, VTermValue* value, void* user) {
        auto* self = static_cast<PtySession*>(user);
        if (property == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
        if (property == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = value->boolean != 0;
        if (property == VTERM_PROP_TITLE) self->title_ = value->string != nullptr ? value->string : "";
        if (property == VTERM_PROP_ICONNAME) self->icon_name_ = value->string != nullptr ? value->string : "";
        if (property == VTERM_PROP_REVERSE) self->reverse_screen_ = value->boolean != 0;
        if (property == VTERM_PROP_MOUSE) self->mouse_mode_ = value->number;
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<PtySession*>(user)->bells_;
        return 1;
    }
};

namespace {
const VTermScreenCallbacks screen_callbacks{
    nullptr, nullptr, nullptr, &VTermHooks::property, &VTermHooks::bell, nullptr, nullptr, nullptr,
};
}  // namespace

std::string bin_path(std::string_view program) { return std::string(COBALTINE_BIN_DIR) + "/" + std::string(program); }

PtySession::PtySession(Options options) : rows_(options.rows), columns_(options.columns) {
    std::vector<std::string> argument_texts{options.program};
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment_texts = child_environment(options);
    std::vector<char*> argv = pointers(argument_texts);
    std::vector<char*> envp = pointers(environment_texts);

    // The child reports a failed chdir or exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) fail_system("pipe");

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        ::close(report[0]);
        ::close(report[1]);
        fail_system("forkpty");
    }
    if (pid_ == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) ::signal(signal_number, SIG_DFL);
        int error = 0;
        if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
            error = errno;
        } else {
            ::execve(argv[0], argv.data(), envp.data());
            error = errno;
        }
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int child_error = 0;
    ssize_t got;
    do got = ::read(report[0], &child_error, sizeof child_error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);

    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));

    vterm_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, &VTermHooks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    if (got > 0) {
        errno = child_error;
        fail_system("cannot start " + options.program);
    }
    if (pidfd_ < 0) fail_system("pidfd_open");
}

PtySession::~PtySession() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    if (vterm_ != nullptr) vterm_free(vterm_);
    if (pidfd_ >= 0) ::close(pidfd_);
    if (master_ >= 0) ::close(master_);
}

bool PtySession::read_output() {
    char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) {
            output_bytes_ += static_cast<std::uint64_t>(got);
            if (watcher_) watcher_(std::string_view(buffer, static_cast<std::size_t>(got)));
            if (rendering_) vterm_input_write(vterm_, buffer, static_cast<std::size_t>(got));
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return any;
        output_closed_ = true;  // EIO: every holder of the pty's other end has closed it
        return any;
    }
}

void PtySession::reap() {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done != pid_) return;
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    status_ = status;
}

PtySession::Event PtySession::pump(Clock::time_point deadline) {
    if (output_closed_ && status_) return Event::ended;
    pollfd watched[2] = {
        {output_closed_ ? -1 : master_, POLLIN, 0},
        {status_ ? -1 : pidfd_, POLLIN, 0},
    };
    int ready;
    do ready = ::poll(watched, 2, poll_timeout(deadline));
    while (ready < 0 && errno == EINTR);
    if (ready < 0) fail_system("poll");
    if (ready == 0) return Event::timeout;
    if (watched[0].revents != 0) read_output();
    if (watched[1].revents != 0) reap();
    return output_closed_ && status_ ? Event::ended : Event::output;
}

::testing::AssertionResult PtySession::wait_until(std::string_view expected, const Condition& condition,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition(*this)) return ::testing::AssertionSuccess();
        const Event event = pump(deadline);
        if (event == Event::output) continue;
        if (condition(*this)) return ::testing::AssertionSuccess();
        std::ostringstream message;
        message << "expected: " << expected << "\n";
        if (event == Event::timeout) message << "but it did not happen within " << timeout.count() << " ms";
        else message << "but the program ended first";
        message << "; the screen:\n" << screen_text();
        return ::testing::AssertionFailure() << message.str();
    }
}

::testing::AssertionResult PtySession::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
    return wait_until(
        "the screen shows \"" + std::string(text) + "\"", [text](const PtySession& s) { return s.contains(text); },
        timeout);
}

void PtySession::pump_for(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    while (pump(deadline) == Event::output) {
    }
}

void PtySession::set_rendering(bool on, OutputWatcher watcher) {
    rendering_ = on;
    watcher_ = std::move(watcher);
}

void PtySession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            // The program is not reading yet: take in its output while its input is full.
            pollfd watched{master_, POLLOUT | POLLIN, 0};
            if (::poll(&watched, 1, -1) > 0 && (watched.revents & POLLIN) != 0) read_output();
            continue;
        }
        fail_system("write to the pty");
    }
}

void PtySession::press(Key key) {
    static constexpr VTermKey codes[] = {
        VTERM_KEY_ESCAPE, VTERM_KEY_ENTER, VTERM_KEY_BACKSPACE, VTERM_KEY_TAB,      VTERM_KEY_UP,
        VTERM_KEY_DOWN,   VTERM_KEY_LEFT,  VTERM_KEY_RIGHT,     VTERM_KEY_HOME,     VTERM_KEY_END,
        VTERM_KEY_INS,    VTERM_KEY_DEL,   VTERM_KEY_PAGEUP,    VTERM_KEY_PAGEDOWN,
    };
    vterm_keyboard_key(vterm_, codes[static_cast<int>(key)], VTERM_MOD_NONE);  // written by on output
}

void PtySession::press_function_key(int number) {
    vterm_keyboard_key(vterm_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(number)), VTERM_MOD_NONE);
}

void PtySession::press_ctrl(char letter) {
    vterm_keyboard_unichar(vterm_, static_cast<std::uint32_t>(letter), VTERM_MOD_CTRL);
}

void PtySession::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail_system("TIOCSWINSZ");  // also sends SIGWINCH
}

void PtySession::kill(int signal_number) {
    if (!status_ && ::kill(pid_, signal_number) != 0) fail_system("kill");
}

std::optional<ExitStatus> PtySession::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const Event event = pump(deadline);
        if (event == Event::ended) return status_;
        if (event == Event::timeout) return status_;  // the output may stay open past the exit
    }
}

std::string PtySession::row_text(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
        if (cell.chars[0] == 0xFFFFFFFFu) continue;  // right half of a wide character
        if (cell.chars[0] == 0) {
            text += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            cp437::append_utf8(text, static_cast<char32_t>(cell.chars[i]));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string PtySession::screen_text() const {
    std::ostringstream out;
    for (int row = 1; row <= rows_; ++row) out << (row < 10 ? " " : "") << row << "|" << row_text(row) << "\n";
    const auto [row, column] = cursor();
    out << "cursor at row " << row << ", column " << column << (running() ? "" : "; the program has ended");
    return out.str();
}

bool PtySession::contains(std::string_view text) const {
    for (int row = 1; row <= rows_; ++row)
        if (row_text(row).find(text) != std::string::npos) return true;
    return false;
}

CellView PtySession::cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    CellView view;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0 && cell.chars[i] != 0xFFFFFFFFu; ++i)
        cp437::append_utf8(view.text, static_cast<char32_t>(cell.chars[i]));
    view.foreground = colour_of(screen_, cell.fg, true);
    view.background = colour_of(screen_, cell.bg, false);
    view.blink = cell.attrs.blink != 0;
    view.bold = cell.attrs.bold != 0;
    view.reverse = cell.attrs.reverse != 0;
    return view;
}

std::pair<int, int> PtySession::cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row + 1, position.col + 1};
}

termios PtySession::tty_modes() const {
    termios modes{};
    if (::tcgetattr(master_, &modes) != 0) fail_system("tcgetattr");
    return modes;
}

}  // namespace cobaltine::e2e
