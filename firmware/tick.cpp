#include "tick.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

namespace tick {

namespace {

volatile uint16_t count = 0;

// 16 MHz / 64 / 250: one compare match a millisecond.
constexpr uint8_t top = 249;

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
