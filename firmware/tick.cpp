#include "tick.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

namespace tick {

namespace {

volatile uint16_t count = 0;

// F_CPU / 64 / (top + 1): one compare match a millisecond (250 counts at 16 MHz).
constexpr uint32_t prescaler = 64;
constexpr uint32_t counts_per_ms = F_CPU / prescaler / 1000;
static_assert(counts_per_ms * prescaler * 1000 == F_CPU && counts_per_ms <= 256, "a whole millisecond in timer 0");
constexpr uint8_t top = static_cast<uint8_t>(counts_per_ms - 1);

}  // namespace

void start() {
    count = 0;
    TCNT0 = 0;
    TCCR0A = _BV(WGM01);  // clear on compare match; the mode before the top it counts to
    OCR0A = top;
    TIFR0 = _BV(OCF0A);
    TIMSK0 = _BV(OCIE0A);
    TCCR0B = _BV(CS01) | _BV(CS00);  // prescaler 64
}

void stop() {
    TCCR0B = 0;
    TIMSK0 = 0;
}

uint16_t now() {
    uint16_t value;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { value = count; }
    return value;
}

bool passed(uint16_t since, uint16_t ms) { return static_cast<uint16_t>(now() - since) >= ms; }

}  // namespace tick

ISR(TIMER0_COMPA_vect) { tick::count = static_cast<uint16_t>(tick::count + 1); }
