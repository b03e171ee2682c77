// A 24Cxx cell on the I2C bus: one random read, or one byte write whose write cycle is
// waited out by acknowledge polling and which is then read back; on the fast link a
// sequential read from a cell on, or a page write from it with its read-back.
#pragma once
#include <stdint.h>

namespace eeprom {

struct Cell {
    uint8_t select;  // device select with the R/W bit clear
    bool two_byte;   // the word address has a high byte, sent first
    uint8_t high;
    uint8_t low;
};

// The cell's byte; FFh when the chip does not acknowledge.
uint8_t read(const Cell& cell);
// Writes data and answers the byte read back; FFh when the chip does not acknowledge or
// never ends its write cycle within the poll bound.
uint8_t write(const Cell& cell, uint8_t data);

// Takes each byte of a block as it comes off the bus.
using Sink = void (*)(uint8_t byte);
// Runs between the polls of a write cycle, once the data is on the bus: other work fits there.
using Pause = void (*)();

// Asked as a sequential read begins its last byte: whether to acknowledge it and keep the read open.
using KeepOpen = bool (*)();

// The count bytes from cell on, each acknowledged but the last; FFh for every byte when
// the chip does not acknowledge. Needs no tick. going_on: a read kept open ended right before
// cell, and this one goes on from it. True when this read is kept open in turn (keep_open
// said so and every byte came): the byte of the next cell is already on its way,
// acknowledged, and the bus is held after it until the next read or close_read().
bool read_block(const Cell& cell, uint16_t count, Sink sink, bool going_on = false, KeepOpen keep_open = nullptr);
// Ends a read kept open: one more byte not acknowledged, then STOP.
void close_read();
// Writes the bytes in one write transaction (the caller keeps them inside a page), polls
// the write cycle for at most the fast link's limit (needs the tick), then reads them back
// into sink; FFh bytes when the chip does not acknowledge or never ends its write cycle.
// data is no longer read once the first poll has begun.
void write_page(const Cell& cell, const uint8_t* data, uint16_t count, Sink sink, Pause between_polls);

}  // namespace eeprom
