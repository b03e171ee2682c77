#pragma once
// The box's ATmega328P at 16 MHz in libsimavr, running a firmware ELF. Time inside is the
// cycle count; these helpers turn it into the project's durations and back.
#include <cstdint>
#include <ratio>
#include <string>

#include "services/clock.hpp"

struct avr_t;

namespace cobaltine::avrbox {

using Cycle = std::uint64_t;

inline constexpr std::uint32_t cpu_frequency = 16'000'000;

// A cycle in the durations' unit, as a reduced fraction (125/2 ns at 16 MHz). Scaling by it, not
// by 10^9 and the frequency, keeps the products far below 2^64: those passed it after 2^64 / 10^9
// cycles, some 19 minutes of simulated time, which a plain pass over a large chip reaches.
using CyclePeriod = std::ratio_divide<std::ratio<1, cpu_frequency>, Duration::period>;
inline constexpr auto cycle_period_num = static_cast<std::uint64_t>(CyclePeriod::num);
inline constexpr auto cycle_period_den = static_cast<std::uint64_t>(CyclePeriod::den);

constexpr Duration cycles_to_duration(Cycle cycles) {
    return Duration{static_cast<std::int64_t>(cycles * cycle_period_num / cycle_period_den)};
}
constexpr Cycle duration_to_cycles(Duration d) {
    return d.count() <= 0 ? 0 : static_cast<Cycle>(d.count()) * cycle_period_den / cycle_period_num;
}

class SimulatedAvr {
public:
    // Throws std::runtime_error when the ELF cannot be read.
    explicit SimulatedAvr(const std::string& elf_path);
    ~SimulatedAvr();
    SimulatedAvr(const SimulatedAvr&) = delete;
    SimulatedAvr& operator=(const SimulatedAvr&) = delete;

    avr_t* avr() { return avr_; }
    Cycle cycle() const;
    // Asleep with no timer pending: nothing happens until a byte comes from outside.
    bool idle() const;
    // Asleep for more than half of the cycles of the last run_until (a tick's interrupt wakes
    // it now and then, so the state at the end alone does not tell).
    bool mostly_asleep() const { return slept_ * 2 > ran_; }
    // Runs until the cycle count reaches target or the processor is idle. Throws
    // std::runtime_error when the firmware stops or crashes.
    void run_until(Cycle target);

private:
    avr_t* avr_ = nullptr;
    Cycle run_target_ = 0;
    Cycle ran_ = 0;
    Cycle slept_ = 0;
};

}  // namespace cobaltine::avrbox
