// Bounds on the waits for the hardware, as time: timer 1 counts from F_CPU while a bounded
// wait runs and stops after it, so the bound does not hang on how many cycles the compiler
// gives a pass of the loop, and an idle box has no timer running.
#pragma once
#include <avr/io.h>
#include <stdint.h>

namespace wait_bound {

// Timer 1 at F_CPU / 8: 0.5 us a count at 16 MHz, 32 ms before it wraps.
constexpr uint32_t prescaler = 8;
constexpr uint32_t counts_per_second = F_CPU / prescaler;

constexpr uint16_t counts_of_us(uint32_t microseconds) {
    return static_cast<uint16_t>(static_cast<uint64_t>(counts_per_second) * microseconds / 1000000UL);
}

// Whether done() held before the bound passed.
template <class Done>
inline __attribute__((always_inline)) bool wait_until(Done done, uint16_t bound_counts) {
    // Most waits are over before they begin (the bus moved while the processor worked): those
    // cost one look and leave the timer alone.
    if (done()) return true;
    // The bound is timer 1's compare flag A, set when TCNT1 matches OCR1A and cleared by
    // writing one to it: a one-bit test of an I/O register, so a pass of the loop takes a few
    // cycles and the wait ends a few cycles after the hardware's flag (the bus waits that long).
    TCCR1B = 0;
    TCNT1 = 0;
    OCR1A = bound_counts;
    TIFR1 = _BV(OCF1A);
    TCCR1B = _BV(CS11);  // prescaler 8
    bool held = true;
    for (;;) {
        if (done()) break;
        if ((TIFR1 & _BV(OCF1A)) != 0) {
            held = done();
            break;
        }
    }
    TCCR1B = 0;
    return held;
}

}  // namespace wait_bound
