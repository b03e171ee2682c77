#pragma once
// The box's ATmega328P at 16 MHz in libsimavr, running a firmware ELF. Time inside is the
// cycle count; these helpers turn it into the project's durations and back.
#include <cstdint>
#include <string>

#include "services/clock.hpp"

struct avr_t;

namespace cobaltine::avrbox {

using Cycle = std::uint64_t;

inline constexpr std::uint32_t cpu_frequency = 16'000'000;

constexpr Duration cycles_to_duration(Cycle cycles) {
    return Duration{static_cast<std::int64_t>(cycles * 1'000'000'000ull / cpu_frequency)};
}
constexpr Cycle duration_to_cycles(Duration d) {
    return d.count() <= 0 ? 0 : static_cast<Cycle>(d.count()) * cpu_frequency / 1'000'000'000ull;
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
