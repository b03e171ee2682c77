#include "eeprom.h"

#include "twi.h"

namespace eeprom {

namespace {

constexpr uint8_t read_bit = 0x01;
// Each poll is a START and a select, about 0.1 ms: 200 of them are four write cycles.
constexpr uint8_t max_write_polls = 200;

void send_word_address(const Cell& cell) {
    if (cell.two_byte) twi::write(cell.high);
    twi::write(cell.low);
}

// selected: a poll has already opened a write transaction to the chip.
uint8_t random_read(const Cell& cell, bool selected) {
    if (!selected && !twi::start(cell.select)) {
        twi::stop();
        return 0xFF;
    }
    send_word_address(cell);
    if (!twi::start(static_cast<uint8_t>(cell.select | read_bit))) {
        twi::stop();
        return 0xFF;
    }
    const uint8_t value = twi::read_last();
    twi::stop();
    return value;
}

}  // namespace

uint8_t read(const Cell& cell) { return random_read(cell, false); }

uint8_t write(const Cell& cell, uint8_t data) {
    bool selected = false;
    if (twi::start(cell.select)) {
        send_word_address(cell);
        twi::write(data);
        twi::stop();
        // The chip acknowledges nothing until its write cycle is over.
        for (uint8_t poll = 0; poll < max_write_polls && !selected; ++poll) selected = twi::start(cell.select);
        if (!selected) {
            twi::stop();
            return 0xFF;
        }
    } else {
        twi::stop();
    }
    return random_read(cell, selected);
}

}  // namespace eeprom
