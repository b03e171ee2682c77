#include "twi.h"

#include <avr/io.h>
#include <util/twi.h>

#include "wait_bound.h"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace twi {

namespace {

namespace wire = cobaltine::wire;

constexpr uint8_t bit_rate(uint32_t clock) { return static_cast<uint8_t>((F_CPU / clock - 16) / 2); }  // prescaler 1
constexpr uint8_t plain_bit_rate = bit_rate(wire::plain_bus_clock);                                    // 72
constexpr uint8_t fast_bit_rate = bit_rate(wire::fast_bus_clock);                                      // 12
static_assert(F_CPU / (16 + 2UL * plain_bit_rate) == wire::plain_bus_clock, "TWBR gives the plain clock exactly");
static_assert(F_CPU / (16 + 2UL * fast_bit_rate) == wire::fast_bus_clock, "TWBR gives the fast clock exactly");

// A byte takes 9 bus clocks, 90 us at 100 kHz; a step may take ten byte times before it
// counts as hung. The bound is kept that short so that even a write whose polls all hang
// answers within the PC's answer limit: a later answer would be taken for the answer to the
// next command.
constexpr uint32_t step_limit_us = 10UL * 9 * 1000000UL / wire::plain_bus_clock;
constexpr uint16_t step_limit = wait_bound::counts_of_us(step_limit_us);
static_assert(wire::max_write_polls * step_limit_us < 1000UL * wire::answer_limit_ms,
              "a write whose polls all hang still answers in time");

inline __attribute__((always_inline)) uint8_t status() { return TW_STATUS; }

// Starts the step that control asks for and waits for its end; false when it never ends,
// and then the unit is reset so that the next step starts from an idle bus.
void begin(uint8_t control) { TWCR = static_cast<uint8_t>(control | _BV(TWINT) | _BV(TWEN)); }

// After a step that never ended, or one begun where it should not have been: an idle bus.
void reset_unit() {
    TWCR = 0;
    TWCR = _BV(TWEN);
}

inline __attribute__((always_inline)) bool finish() {
    if (wait_bound::wait_until([] { return (TWCR & _BV(TWINT)) != 0; }, step_limit)) return true;
    reset_unit();
    return false;
}

bool run(uint8_t control) {
    begin(control);
    return finish();
}

}  // namespace

void init() {
    TWSR = 0;
    TWBR = plain_bit_rate;
    TWCR = _BV(TWEN);
}

void set_fast(bool fast) { TWBR = fast ? fast_bit_rate : plain_bit_rate; }

bool start(uint8_t select) {
    if (!run(_BV(TWSTA))) return false;
    if (status() != TW_START && status() != TW_REP_START) return false;
    TWDR = select;
    if (!run(0)) return false;
    const uint8_t expected = (select & TW_READ) != 0 ? TW_MR_SLA_ACK : TW_MT_SLA_ACK;
    return status() == expected;
}

bool write(uint8_t byte) {
    TWDR = byte;
    return run(0) && status() == TW_MT_DATA_ACK;
}

void write_all(const uint8_t* bytes, uint16_t count) {
    // The next byte is in a register before TWINT comes; the moment it is seen, the byte goes
    // into the data register and the step begins (the bus waits from TWINT to that TWCR write).
    for (const uint8_t* end = bytes + count; bytes != end;) {
        const uint8_t byte = *bytes++;
        const bool ended = wait_bound::wait_until(
            [byte]() __attribute__((always_inline)) {
                if ((TWCR & _BV(TWINT)) == 0) return false;
                TWDR = byte;
                TWCR = _BV(TWINT) | _BV(TWEN);
                return true;
            },
            step_limit);
        if (!ended) {
            reset_unit();
            return;
        }
    }
    finish();
}

uint8_t read_last() {
    if (!run(0) || status() != TW_MR_DATA_NACK) return wire::no_chip_byte;
    return TWDR;
}

void begin_read(bool acknowledge) { begin(acknowledge ? _BV(TWEA) : 0); }

bool end_read(bool acknowledge, uint8_t& byte, bool next, bool next_acknowledge) {
    const uint8_t next_control = static_cast<uint8_t>(_BV(TWINT) | _BV(TWEN) | (next_acknowledge ? _BV(TWEA) : 0));
    const uint8_t expected = acknowledge ? TW_MR_DATA_ACK : TW_MR_DATA_NACK;
    // The bus waits from TWINT until the next byte is begun (the unit holds the clock low while
    // TWINT is set): the status and the byte are read and the next begun the moment it is
    // seen, and only then is the status looked at.
    uint8_t got = 0;
    uint8_t value = 0;
    const bool ended = wait_bound::wait_until(
        [&]() __attribute__((always_inline)) {
            if ((TWCR & _BV(TWINT)) == 0) return false;
            got = TWSR;
            value = TWDR;
            if (next) TWCR = next_control;
            return true;
        },
        step_limit);
    if (ended && (got & TW_STATUS_MASK) == expected) {
        byte = value;
        return true;
    }
    reset_unit();  // a hung step, or a byte begun after a wrong status
    return false;
}

void stop() {
    TWCR = _BV(TWINT) | _BV(TWEN) | _BV(TWSTO);
    // The unit clears TWSTO once the STOP is on the bus.
    wait_bound::wait_until([] { return (TWCR & _BV(TWSTO)) == 0; }, step_limit);
}

}  // namespace twi
