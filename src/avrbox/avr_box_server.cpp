#include "avrbox/avr_box_server.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

#include "avrbox/termination.hpp"

namespace cobaltine::avrbox {

namespace {

// How far the processor may run ahead of the wall clock: less than a byte time, so that a
// byte from the PC is never due before the simulated present.
constexpr Cycle lookahead = 1'600;
// Unpaced, the slice between two looks at the descriptor.
constexpr Cycle unpaced_slice = 160'000;

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

Instant steady_now() { return std::chrono::steady_clock::now().time_since_epoch(); }

timespec to_timespec(Duration d) {
    d = std::max(d, Duration::zero());
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

}  // namespace

AvrBoxServer::AvrBoxServer(const box::BoxOptions& options, const std::string& firmware, bool paced)
    : paced_(paced),
      started_(steady_now()),
      origin_wall_(started_),
      box_(options, firmware,
           [this](std::uint8_t byte, Cycle arrived) { due_.push_back({byte, paced_ ? wall_of(arrived) : Instant::min()}); },
           [this](Cycle cycle) { return wall_of(cycle) - started_; }),
      first_cycle_(box_.cycle()) {
    origin_cycle_ = first_cycle_;
}

Instant AvrBoxServer::wall_of(Cycle cycle) const {
    return cycle >= origin_cycle_ ? origin_wall_ + cycles_to_duration(cycle - origin_cycle_)
                                  : origin_wall_ - cycles_to_duration(origin_cycle_ - cycle);
}

Cycle AvrBoxServer::cycle_at(Instant wall) const { return origin_cycle_ + duration_to_cycles(wall - origin_wall_); }

// Simulated time stood still while the firmware waited; it goes on from now.
void AvrBoxServer::rebase(Instant now) {
    origin_wall_ = now;
    origin_cycle_ = box_.cycle();
}

void AvrBoxServer::write_due(int fd, Instant now) {
    while (!due_.empty() && due_.front().at <= now) {
        ready_ += static_cast<char>(due_.front().byte);
        due_.pop_front();
    }
    if (ready_.empty()) return;
    const ssize_t written = ::write(fd, ready_.data(), ready_.size());
    if (written > 0) ready_.erase(0, static_cast<std::size_t>(written));
    else if (written < 0 && errno != EAGAIN && errno != EINTR) throw_errno("write");
}

// Runs the processor up to the wall clock and a little beyond (paced), or one slice on.
void AvrBoxServer::run_slice() {
    const Instant ran_from = steady_now();
    box_.run_until(paced_ ? std::max(cycle_at(ran_from) + lookahead, box_.cycle()) : box_.cycle() + unpaced_slice);
    running_time_ += steady_now() - ran_from;
}

// When the loop has to look again without a byte from the PC: for the next slice, or the
// next answer due. Nothing when the firmware is idle and no answer waits.
std::optional<Instant> AvrBoxServer::next_wake(bool idle, Instant now) const {
    std::optional<Instant> wake;
    if (!idle) wake = paced_ ? wall_of(box_.cycle() - lookahead) : now;
    if (!due_.empty()) wake = wake ? std::min(*wake, due_.front().at) : due_.front().at;
    return wake;
}

void AvrBoxServer::take_input(int fd, Instant now) {
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno != EAGAIN && errno != EINTR) throw_errno("read");
    const Cycle sent = paced_ ? cycle_at(now) : box_.cycle();
    for (ssize_t i = 0; i < got; ++i) box_.receive(static_cast<std::uint8_t>(chunk[i]), sent);
}

int AvrBoxServer::serve(int fd) {
    while (termination_signal() == 0) {
        run_slice();
        Instant now = steady_now();
        write_due(fd, now);
        const bool idle = box_.idle();
        const std::optional<Instant> wake = next_wake(idle, now);
        pollfd watch{fd, static_cast<short>(POLLIN | (ready_.empty() ? 0 : POLLOUT)), 0};
        timespec timeout = to_timespec(wake ? *wake - now : Duration::zero());
        if (::ppoll(&watch, 1, wake ? &timeout : nullptr, unblocked_mask()) < 0) {
            if (errno == EINTR) continue;
            throw_errno("ppoll");
        }
        now = steady_now();
        if (idle) rebase(now);
        if ((watch.revents & POLLIN) != 0) {
            take_input(fd, now);
        } else if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            throw std::system_error(EIO, std::generic_category(), "the line hung up");
        }
    }
    return termination_signal();
}

}  // namespace cobaltine::avrbox
