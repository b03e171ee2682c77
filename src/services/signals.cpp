#include "services/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "services/failure.hpp"

namespace cobaltine {

namespace {

volatile sig_atomic_t pending_signal = 0;
int pipe_read_end = -1;
int pipe_write_end = -1;

// Async-signal-safe: records the first signal and wakes every poll that watches the pipe.
// The pipe is never drained, so it stays readable for every later wait too.
extern "C" void on_terminating_signal(int signal_number) {
    const int saved_errno = errno;
    if (pending_signal == 0) pending_signal = signal_number;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipe_write_end, &byte, 1);
    errno = saved_errno;
}

}  // namespace

void install_termination_handlers() {
    if (pipe_read_end < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error(std::string("cannot create the signal pipe: ") + std::strerror(errno));
        pipe_read_end = fds[0];
        pipe_write_end = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = on_terminating_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call returns EINTR and looks again
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal_number, &action, nullptr);
}

int termination_fd() { return pipe_read_end; }

void throw_if_terminated() {
    if (const int signal_number = pending_signal; signal_number != 0) throw Terminated(signal_number);
}

}  // namespace cobaltine
