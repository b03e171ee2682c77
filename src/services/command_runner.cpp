#include "services/command_runner.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "services/console.hpp"
#include "services/failure.hpp"

namespace cobaltine {

namespace {

constexpr const char* place = "run command";

// Ctrl+C and Ctrl+\ typed while the child runs are the child's: the program ignores them
// until it ends, the way a shell's foreground job has them.
class KeyboardSignalsIgnored {
public:
    KeyboardSignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &saved_interrupt_);
        ::sigaction(SIGQUIT, &ignore, &saved_quit_);
    }
    ~KeyboardSignalsIgnored() {
        ::sigaction(SIGINT, &saved_interrupt_, nullptr);
        ::sigaction(SIGQUIT, &saved_quit_, nullptr);
    }
    KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
    KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

private:
    struct sigaction saved_interrupt_ {};
    struct sigaction saved_quit_ {};
};

class TerminalLent {
public:
    explicit TerminalLent(Console& console) : console_(console) {
        console_.refresh();
        console_.terminal().suspend();
    }
    ~TerminalLent() { console_.terminal().resume(); }
    TerminalLent(const TerminalLent&) = delete;
    TerminalLent& operator=(const TerminalLent&) = delete;

private:
    Console& console_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        ::posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, s);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

}  // namespace

std::optional<std::string> command_interpreter() {
    const char* value = std::getenv("COMSPEC");
    if (!value || *value == '\0') return std::nullopt;
    return std::string(value);
}

void run_command(Console& console, std::string_view interpreter, std::string_view text) {
    if (text.size() > longest_command_text) fail(FailureKind::range, failure_text::illegal_function_call, place);

    std::string program(interpreter);
    std::string switch_c = "/C";
    std::string command(text);
    char* const arguments[] = {program.data(), switch_c.data(), command.data(), nullptr};
    {
        const SpawnAttributes attributes;
        const KeyboardSignalsIgnored keyboard_signals;
        const TerminalLent lent(console);
        pid_t child = -1;
        const int error = ::posix_spawn(&child, program.c_str(), nullptr, attributes.get(), arguments, environ);
        if (error == ENOMEM) fail(FailureKind::memory, failure_text::out_of_memory, place);
        if (error != 0) fail(FailureKind::range, failure_text::illegal_function_call, place);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (console.screen().cursor_row() == Screen::rows) console.line_end();
}

}  // namespace cobaltine
