#pragma once
// Time for every wait. The program waits on deadlines of a Clock: the steady clock at run
// time, a virtual clock in tests, where time moves only when the program waits.
#include <chrono>

namespace cobaltine {

using Instant = std::chrono::nanoseconds;  // since the clock's own epoch
using Duration = std::chrono::nanoseconds;

// One PC timer tick: 65536 / 1193182 s, about 54.9 ms (18.2 per second).
inline constexpr Duration clock_tick{54'925'493};

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Blocks until the deadline (returns at once when it has passed).
    virtual void sleep_until(Instant deadline) = 0;
    // Seconds since midnight with hundredths, advancing in steps of about one tick.
    virtual double time_of_day() const = 0;
    // True for the virtual clock: waits on descriptors must not block in real time.
    virtual bool is_virtual() const { return false; }
};

class SteadyClock final : public Clock {
public:
    Instant now() const override;
    void sleep_until(Instant deadline) override;
    double time_of_day() const override;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start_time_of_day = 12 * 3600.0) : start_of_day_(start_time_of_day) {}
    Instant now() const override { return now_; }
    void sleep_until(Instant deadline) override {
        if (deadline > now_) now_ = deadline;
    }
    void advance(Duration d) { now_ += d; }
    double time_of_day() const override;
    bool is_virtual() const override { return true; }

private:
    Instant now_{0};
    double start_of_day_;
};

}  // namespace cobaltine
