// A 24Cxx cell on the I2C bus: one random read, or one byte write whose write cycle is
// waited out by acknowledge polling and which is then read back.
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

}  // namespace eeprom
