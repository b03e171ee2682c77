// The box protocol's plain commands, at 9600 baud 8N1: one letter and a fixed number of
// parameter bytes each, an answer of one byte (or the text of "F") where the command has one,
// no framing. The one statement of these bytes; the program, the emulator and the box
// firmware (avr-g++, C++14, no standard library) all include it. fast_link_wire.hpp adds the
// extension that only the open box speaks.
#ifndef COBALTINE_WIRE_BOX_COMMANDS_HPP
#define COBALTINE_WIRE_BOX_COMMANDS_HPP

#include <stdint.h>

namespace cobaltine {
namespace wire {

//   F                     -> the firmware's text, ended by a pause
//   N                     -> one byte of any value: the box is there
//   T mode                   00h one-byte, 01h two-byte, 03h wide addresses; other values
//                            keep the mode
//   C select                 the device-select byte of one-byte mode, block bits in it; in
//                            wide mode only its bits 2:1 count (address bits 17:16)
//   R low [high]          -> the byte at the address
//   W low [high] data     -> the byte read back after the write
// The high address byte travels only in two-byte mode, after the low one.
constexpr uint8_t cmd_firmware = 'F';
constexpr uint8_t cmd_hardware = 'N';
constexpr uint8_t cmd_type = 'T';
constexpr uint8_t cmd_select = 'C';
constexpr uint8_t cmd_read = 'R';
constexpr uint8_t cmd_write = 'W';

// Verify sends this byte just ahead of each "C" of a new block (not of the first). It starts
// no command, so a box drops it.
constexpr uint8_t verify_select_lead = 0xFF;

// The mode bytes of "T" (and of "X" on the fast link, which takes the first two only).
constexpr uint8_t one_byte_mode = 0x00;
constexpr uint8_t two_byte_mode = 0x01;
// Two address bytes as in two-byte mode (bit 0), and "C" gives the address bits above them
// (bit 1): for the chips past 64 KB only, so that two-byte mode keeps ignoring "C" as it
// always has, and 02h stays a byte that keeps the mode.
constexpr uint8_t wide_mode = 0x03;
// The modes "T" takes (it keeps the mode for any other byte), and which of them send the
// high address byte.
constexpr bool plain_mode(uint8_t mode) { return mode == one_byte_mode || mode == two_byte_mode || mode == wide_mode; }
constexpr bool sends_high_byte(uint8_t mode) { return mode != one_byte_mode; }

// The line rate of the plain commands, and how long the program waits for one answer byte.
constexpr uint32_t plain_line_rate = 9600;
constexpr unsigned answer_limit_ms = 300;

// The I2C clock of the plain commands.
constexpr uint32_t plain_bus_clock = 100000UL;

// A 24Cxx's device select: 1010 in the upper four bits, then the block (the address bits above
// the low byte, in one-byte mode) in bits 3 to 1, and the read bit. Two-byte mode always
// selects the base.
constexpr uint8_t select_base = 0xA0;
constexpr uint8_t read_bit = 0x01;
constexpr unsigned block_size = 256;
constexpr unsigned max_block = 7;
// Only three bits of the select carry the block, so a block beyond 7 wraps there as the chip's
// own address counter would, and never reaches the device-type bits.
constexpr uint8_t block_select(unsigned block) {
    return static_cast<uint8_t>(select_base | ((block & max_block) << 1));
}
// The select with the read bit clear, as "C" gave it.
constexpr uint8_t write_select(uint8_t select) { return static_cast<uint8_t>(select & ~read_bit); }

// Chips past 64 KB (24CM01, 24CM02) take the address bits above the two address bytes in
// select bits 2 and 1, as the one-byte types take their block. In wide mode the box keeps
// those two bits of "C" and nothing else of it, so "C" A0h (as every pass begins) selects the
// first 64 KB; the program sends "C" again each time its address enters another 64 KB block.
constexpr uint32_t wide_block_size = 65536UL;
constexpr unsigned max_wide_block = 3;
constexpr uint8_t wide_block_bits = 0x06;
constexpr uint8_t wide_block_select(unsigned block) {
    return static_cast<uint8_t>(select_base | ((block & max_wide_block) << 1));
}
// The select of a wide mode read or write, from the one "C" gave.
constexpr uint8_t wide_select(uint8_t select) { return static_cast<uint8_t>(select_base | (select & wide_block_bits)); }

// After a byte write the box polls the chip (START and select, about 0.1 ms at 100 kHz) until
// it acknowledges, at most this many times (about four write cycles), then answers FFh.
constexpr unsigned max_write_polls = 200;

// What the box answers for a byte it could not read or write: the idle bus.
constexpr uint8_t no_chip_byte = 0xFF;

}  // namespace wire
}  // namespace cobaltine

#endif
