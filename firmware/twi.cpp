#include "twi.h"

#include <avr/io.h>

#include "wire/fast_link_wire.hpp"

namespace twi {

namespace {

constexpr uint8_t bit_rate(uint32_t clock) { return static_cast<uint8_t>((F_CPU / clock - 16) / 2); }  // prescaler 1
constexpr uint8_t plain_bit_rate = bit_rate(100000);                                                   // 72
constexpr uint8_t fast_bit_rate = bit_rate(cobaltine::wire::fast_bus_clock);                           // 12
static_assert(fast_bit_rate == 12, "400 kHz is TWBR 12 at 16 MHz");

// A byte takes 9 bus clocks, 1440 processor cycles at 100 kHz; one pass of the wait loop takes
// seven, so this bound is about 0.9 ms, ten byte times. It is kept that short so that even a
// write whose 200 polls all hang answers within the PC's 0.3 s: a later answer would be
// taken for the answer to the next command.
constexpr uint16_t wait_bound = 2000;

// Status codes of the master (TWSR with the prescaler bits masked).
constexpr uint8_t status_start = 0x08;
constexpr uint8_t status_repeated_start = 0x10;
constexpr uint8_t status_select_write_ack = 0x18;
constexpr uint8_t status_data_write_ack = 0x28;
constexpr uint8_t status_select_read_ack = 0x40;
constexpr uint8_t status_data_read_ack = 0x50;
constexpr uint8_t status_data_read_nack = 0x58;

inline __attribute__((always_inline)) uint8_t status() { return TWSR & 0xF8; }

// Starts the step that control asks for and waits for its end; false when it never ends,
// and then the unit is reset so that the next step starts from an idle bus.
void begin(uint8_t control) { TWCR = static_cast<uint8_t>(control | _BV(TWINT) | _BV(TWEN)); }

inline __attribute__((always_inline)) bool finish() {
    for (uint16_t i = 0; i < wait_bound; ++i) {
        if ((TWCR & _BV(TWINT)) != 0) return true;
    }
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
    if (status() != status_start && status() != status_repeated_start) return false;
    TWDR = select;
    if (!run(0)) return false;
    const uint8_t expected = (select & 0x01) != 0 ? status_select_read_ack : status_select_write_ack;
    return status() == expected;
}

bool write(uint8_t byte) {
    TWDR = byte;
    return run(0) && status() == status_data_write_ack;
}

uint8_t read_last() {
    if (!run(0) || status() != status_data_read_nack) return 0xFF;
    return TWDR;
}

void begin_read(bool acknowledge) { begin(acknowledge ? _BV(TWEA) : 0); }

bool end_read(bool acknowledge, uint8_t& byte, bool next, bool next_acknowledge) {
    const uint8_t next_control = static_cast<uint8_t>(_BV(TWINT) | _BV(TWEN) | (next_acknowledge ? _BV(TWEA) : 0));
    const uint8_t expected = acknowledge ? status_data_read_ack : status_data_read_nack;
    if (!finish()) return false;
    // The bus waits from here until the next byte is begun: its step comes first.
    const uint8_t got = status();
    byte = TWDR;
    if (got != expected) return false;
    if (next) TWCR = next_control;
    return true;
}

void stop() {
    TWCR = _BV(TWINT) | _BV(TWEN) | _BV(TWSTO);
    // The unit clears TWSTO once the STOP is on the bus.
    for (uint16_t i = 0; i < wait_bound && (TWCR & _BV(TWSTO)) != 0; ++i) {
    }
}

}  // namespace twi
