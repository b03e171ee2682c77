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

inline __attribute__((always_inline)) bool finish() {
    if (wait_bound::wait_until([] { return (TWCR & _BV(TWINT)) != 0; }, step_limit)) return true;
    TWCR = 0;
    TWCR = _BV(TWEN);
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
    // One tight loop: from TWINT to the next TWCR write, while the bus waits, only the next
    // byte is loaded into the data register.
    for (const uint8_t* end = bytes + count; bytes != end;) {
        const uint8_t byte = *bytes++;
        TWDR = byte;
        begin(0);
        finish();
    }
}

uint8_t read_last() {
    if (!run(0) || status() != TW_MR_DATA_NACK) return wire::no_chip_byte;
    return TWDR;
}

void begin_read(bool acknowledge) { begin(acknowledge ? _BV(TWEA) : 0); }

bool end_read(bool acknowledge, uint8_t& byte, bool next, bool next_acknowledge) {
    const uint8_t next_control = static_cast<uint8_t>(_BV(TWINT) | _BV(TWEN) | (next_acknowledge ? _BV(TWEA) : 0));
    const uint8_t expected = acknowledge ? TW_MR_DATA_ACK : TW_MR_DATA_NACK;
    if (!finish()) return false;
    // The bus waits from here until the next byte is begun (the unit holds the clock low
    // while TWINT is set): only the status and the data register are read before it.
    const uint8_t got = status();
    const uint8_t value = TWDR;
    const bool right = got == expected;
    if (right && next) TWCR = next_control;
    byte = value;
    return right;
}

void stop() {
    TWCR = _BV(TWINT) | _BV(TWEN) | _BV(TWSTO);
    // The unit clears TWSTO once the STOP is on the bus.
    wait_bound::wait_until([] { return (TWCR & _BV(TWSTO)) == 0; }, step_limit);
}

}  // namespace twi
