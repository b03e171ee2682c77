#include "box/server/serve.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace cobaltine::box {

namespace {

volatile sig_atomic_t termination_signal = 0;
sigset_t unblocked_mask;

void on_termination(int signal_number) { termination_signal = signal_number; }

constexpr int termination_signals[] = {SIGTERM, SIGINT, SIGHUP};

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

Instant steady_now() { return std::chrono::steady_clock::now().time_since_epoch(); }

timespec to_timespec(Duration d) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

}  // namespace

void prepare_termination_signals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int s : termination_signals) sigaddset(&blocked, s);
    if (::sigprocmask(SIG_BLOCK, &blocked, &unblocked_mask) != 0) throw_errno("sigprocmask");
    for (const int s : termination_signals) sigdelset(&unblocked_mask, s);
    struct sigaction action {};
    action.sa_handler = on_termination;
    sigemptyset(&action.sa_mask);
    for (const int s : termination_signals) ::sigaction(s, &action, nullptr);
}

BoxServer::BoxServer(const BoxOptions& options)
    : box_(options, steady_now(), [this](std::uint8_t byte, Instant at) { due_.push_back({byte, at}); }) {}

void BoxServer::write_due(int fd) {
    const Instant now = steady_now();
    while (!due_.empty() && due_.front().at <= now) {
        ready_ += static_cast<char>(due_.front().byte);
        due_.pop_front();
    }
    if (ready_.empty()) return;
    const ssize_t written = ::write(fd, ready_.data(), ready_.size());
    if (written > 0) ready_.erase(0, static_cast<std::size_t>(written));
    else if (written < 0 && errno != EAGAIN && errno != EINTR) throw_errno("write");
}

int BoxServer::serve(int fd) {
    char chunk[4096];
    while (termination_signal == 0) {
        write_due(fd);
        pollfd watch{fd, static_cast<short>(POLLIN | (ready_.empty() ? 0 : POLLOUT)), 0};
        timespec timeout{};
        if (!due_.empty()) timeout = to_timespec(std::max(due_.front().at - steady_now(), Duration::zero()));
        // Nothing due: wait for the program (or a signal) without a time-out.
        if (::ppoll(&watch, 1, due_.empty() ? nullptr : &timeout, &unblocked_mask) < 0) {
            if (errno == EINTR) continue;
            throw_errno("ppoll");
        }
        if ((watch.revents & POLLIN) != 0) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno != EAGAIN && errno != EINTR) throw_errno("read");
            const Instant arrived = steady_now();
            for (ssize_t i = 0; i < got; ++i) box_.receive(static_cast<std::uint8_t>(chunk[i]), arrived);
        } else if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            throw std::system_error(EIO, std::generic_category(), "the line hung up");
        }
    }
    return termination_signal;
}

}  // namespace cobaltine::box
