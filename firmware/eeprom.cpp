#include "eeprom.h"

#include "tick.h"
#include "twi.h"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace eeprom {

namespace {

namespace wire = cobaltine::wire;
using wire::read_bit;

void send_word_address(const Cell& cell) {
    if (cell.two_byte) twi::write(cell.high);
    twi::write(cell.low);
}

// selected: a poll has already opened a write transaction to the chip.
uint8_t random_read(const Cell& cell, bool selected) {
    if (!selected && !twi::start(cell.select)) {
        twi::stop();
        return wire::no_chip_byte;
    }
    send_word_address(cell);
    if (!twi::start(static_cast<uint8_t>(cell.select | read_bit))) {
        twi::stop();
        return wire::no_chip_byte;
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
        for (uint16_t poll = 0; poll < wire::max_write_polls && !selected; ++poll) selected = twi::start(cell.select);
        if (!selected) {
            twi::stop();
            return wire::no_chip_byte;
        }
    } else {
        twi::stop();
    }
    return random_read(cell, selected);
}

bool read_block(const Cell& cell, uint16_t count, Sink sink, bool going_on, KeepOpen keep_open) {
    bool ok = going_on;
    if (!ok && twi::start(cell.select)) {
        send_word_address(cell);
        ok = twi::start(static_cast<uint8_t>(cell.select | read_bit));
    }
    // The next byte comes in while this one goes to the PC. After a failed step the unit has
    // been reset, so the rest is the idle bus. A read going on has its first byte on the way.
    const auto go_on = [keep_open] { return keep_open != nullptr && keep_open(); };
    bool acknowledged = count > 1 || go_on();
    if (ok && !going_on) twi::begin_read(acknowledged);
    bool kept = false;
    for (uint16_t i = 0; i < count; ++i) {
        const bool more = i + 1 < count;
        // The last byte acknowledged: the read goes on, and its next byte is begun at once.
        const bool next = more || acknowledged;
        const bool next_acknowledged = i + 2 < count || (more ? go_on() : acknowledged);
        uint8_t value = wire::no_chip_byte;
        if (ok) ok = twi::end_read(acknowledged, value, next, next_acknowledged);
        sink(ok ? value : wire::no_chip_byte);
        if (!more) kept = ok && acknowledged;
        acknowledged = next_acknowledged;
    }
    if (!kept) twi::stop();
    return kept;
}

void close_read() {
    uint8_t byte;
    twi::end_read(true, byte, false, false);  // the byte on its way
    twi::read_last();
    twi::stop();
}

void write_page(const Cell& cell, const uint8_t* data, uint16_t count, Sink sink, Pause between_polls) {
    bool written = twi::start(cell.select);
    if (written) {
        send_word_address(cell);
        twi::write_all(data, count);
    }
    twi::stop();
    bool done = false;
    if (written) {
        const uint16_t since = tick::now();
        while (!done && !tick::passed(since, wire::write_poll_limit_ms)) {
            done = twi::start(cell.select);
            if (!done) between_polls();
        }
        twi::stop();
    }
    if (done) {
        read_block(cell, count, sink);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) sink(wire::no_chip_byte);
}

}  // namespace eeprom
