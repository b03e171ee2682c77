#include "services/clock.hpp"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cmath>

#include "services/signals.hpp"

namespace cobaltine {

namespace {

constexpr double seconds_per_day = 24 * 3600.0;

timespec to_timespec(Duration d) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>((d - seconds).count());
    return ts;
}

// Sleeps on the monotonic clock until the deadline; steady_clock is that clock.
void nanosleep_until(Instant deadline) {
    const timespec ts = to_timespec(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) throw_if_terminated();
}

}  // namespace

Instant SteadyClock::now() const {
    return std::chrono::duration_cast<Instant>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::sleep_until(Instant deadline) {
    for (;;) {
        throw_if_terminated();
        const Duration left = deadline - now();
        if (left <= Duration::zero()) return;
        const int fd = termination_fd();
        if (fd < 0) {
            nanosleep_until(deadline);
            continue;
        }
        // Watch the termination pipe while waiting, so a signal ends the wait at once.
        pollfd watch{fd, POLLIN, 0};
        const timespec timeout = to_timespec(left);
        const int ready = ppoll(&watch, 1, &timeout, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) {
            throw_if_terminated();
            // Readable but nothing pending: do not poll a ready descriptor in a loop.
            nanosleep_until(deadline);
        }
        if (ready < 0) nanosleep_until(deadline);
    }
}

double SteadyClock::time_of_day() const {
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    tm local{};
    localtime_r(&real.tv_sec, &local);
    const double seconds =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(real.tv_nsec) / 1e9;
    // The PC's time of day advances once per timer tick and is kept in hundredths.
    const double tick = std::chrono::duration<double>(clock_tick).count();
    const double stepped = std::floor(seconds / tick) * tick;
    return std::fmod(std::floor(stepped * 100.0) / 100.0, seconds_per_day);
}

double VirtualClock::time_of_day() const {
    const double elapsed = std::chrono::duration<double>(now_).count();
    return std::fmod(start_of_day_ + elapsed, seconds_per_day);
}

}  // namespace cobaltine
