// The fast link: an extension of the box protocol that only the open box speaks, and only
// after the program asked for it. This header is the one statement of its bytes and limits;
// the program, the emulator and the box firmware (avr-g++, C++14, no standard library)
// all include it. docs/fast-link.md tells the whole exchange.
#ifndef COBALTINE_WIRE_FAST_LINK_WIRE_HPP
#define COBALTINE_WIRE_FAST_LINK_WIRE_HPP

#include <stddef.h>
#include <stdint.h>

#include "wire/box_commands.hpp"

namespace cobaltine {
namespace wire {

// A box that speaks the fast link, version 1, answers "N" with this byte. Any answer to "N"
// means that a box is there, so the program learns this at the hardware check that every
// device command makes anyway, and no other box is sent a byte more.
constexpr uint8_t fast_link_hello = 0xF1;

// Plain mode, at 9600 baud: "X" rate-code mode-byte. The box answers everything it took and
// their CRC, "X" rate-code mode-byte crc (at 9600), then switches; the program switches only on
// that exact answer. A box that cannot parse the enter answers '?', stays plain and drops
// every byte until the line has been quiet for enter_refused_quiet_ms: what follows a
// damaged enter is never taken as plain commands.
constexpr uint8_t cmd_enter_fast = 'X';
constexpr size_t enter_length = 3;
// The enter takes the mode bytes that "T" takes, and serves the frames in that mode.
constexpr bool enter_mode(uint8_t mode) { return plain_mode(mode); }
constexpr size_t enter_answer_length = enter_length + 2;
constexpr unsigned enter_refused_quiet_ms = 20;
// Fast-mode frames, each ended by its CRC (high byte first) over every byte before it.
// (In wide mode the address has a third byte, bits 23:16, ahead of high and low.)
constexpr uint8_t frame_read = 'r';     // r high low count crc        -> r high low count data[count] crc
constexpr uint8_t frame_write = 'w';    // w high low count data crc   -> w high low count readback[count] crc
constexpr uint8_t frame_leave = 'q';    // q crc                       -> q crc, then the box is plain at 9600
constexpr uint8_t frame_status = 's';   // s crc                       -> s rate-code mode chip crc
constexpr uint8_t frame_refused = '?';  // the box's answer to a frame it will not carry out

// Line rates, by the code that travels in "X". The one statement of the fast rates: the
// ports, the port option and both boxes take them from here.
constexpr uint8_t rate_code_250k = 1;
constexpr uint8_t rate_code_500k = 2;
constexpr uint8_t rate_code_1m = 3;
constexpr uint32_t fast_rate_250k = 250000UL;
constexpr uint32_t fast_rate_500k = 500000UL;
constexpr uint32_t fast_rate_1m = 1000000UL;
// The same frames at the plain rate: where a fast rate fails, the link keeps its framing.
constexpr uint8_t rate_code_framed_plain = 5;
// 0: no such code.
constexpr uint32_t line_rate_of(uint8_t code) {
    return code == rate_code_250k   ? fast_rate_250k
           : code == rate_code_500k ? fast_rate_500k
           : code == rate_code_1m   ? fast_rate_1m
                                    : 0UL;
}
// The code of a fast rate; 0 for any other rate.
constexpr uint8_t rate_code_of(uint32_t rate) {
    return rate == fast_rate_250k   ? rate_code_250k
           : rate == fast_rate_500k ? rate_code_500k
           : rate == fast_rate_1m   ? rate_code_1m
                                    : 0;
}
constexpr bool is_fast_line_rate(uint32_t rate) { return rate_code_of(rate) != 0; }
// The line rate that the frames of an enter's rate code run at; 0: no such code.
constexpr uint32_t frame_rate_of(uint8_t code) {
    return code == rate_code_framed_plain ? plain_line_rate : line_rate_of(code);
}
// A rate that the link runs at: the plain one or a fast one.
constexpr bool is_link_rate(uint32_t rate) { return rate == plain_line_rate || is_fast_line_rate(rate); }

// The I2C clock in fast mode; plain mode keeps plain_bus_clock.
constexpr uint32_t fast_bus_clock = 400000UL;

// A read or write frame and its reply begin with letter, address, count byte; every frame and
// reply ends with its CRC, high byte first. The address is the chip address, high byte first:
// two bytes (bits 15:0) in one-byte and two-byte mode, three (bits 23:16 first) in wide mode,
// whose chips go past 64 KB. The ten types to the 24C256 keep the two-byte form.
constexpr size_t frame_address_length(uint8_t mode) { return mode == wide_mode ? 3 : 2; }
constexpr size_t frame_header_length_in(uint8_t mode) { return 2 + frame_address_length(mode); }
// The header of one-byte and two-byte mode.
constexpr size_t frame_header_length = frame_header_length_in(one_byte_mode);
// Where the count byte stands in a read or write frame and in its reply.
constexpr size_t frame_count_at(uint8_t mode) { return frame_header_length_in(mode) - 1; }
constexpr size_t crc_length = 2;

// The count byte of a read: 1 to 255, and 0 for 256. A read never crosses a 256-byte block.
constexpr unsigned max_read_count = 256;
constexpr unsigned count_of(uint8_t count_byte) { return count_byte == 0 ? 256U : count_byte; }
constexpr uint8_t count_byte_of(unsigned count) { return static_cast<uint8_t>(count & 0xFFU); }

// A write is one page or less, never across a page boundary. The box refuses more than the
// largest page of the mode's chips: 64 bytes in one-byte mode (as ever), 128 in two-byte mode
// (the 24C512), 256 in wide mode (the 24CM01 and 24CM02), where the count byte 0 stands for 256
// as in a read and a write never crosses a 256-byte block. Outside wide mode a count byte 0
// is a write of no bytes, and refused.
constexpr unsigned max_write_count_in(uint8_t mode) {
    return mode == wide_mode ? 256U : mode == two_byte_mode ? 128U : 64U;
}
constexpr unsigned write_count_of(uint8_t count_byte, uint8_t mode) {
    return mode == wide_mode ? count_of(count_byte) : count_byte;
}
// Whether a write of this count byte from this low address byte is one the box carries out.
constexpr bool write_fits(uint8_t low, uint8_t count_byte, uint8_t mode) {
    return write_count_of(count_byte, mode) >= 1 && write_count_of(count_byte, mode) <= max_write_count_in(mode) &&
           (mode != wide_mode || low + write_count_of(count_byte, mode) <= block_size);
}
// The longest write of any mode, and the longest frame: a wide write of the largest page.
constexpr unsigned max_write_count = max_write_count_in(wide_mode);
constexpr size_t max_frame_length = frame_header_length_in(wide_mode) + max_write_count + crc_length;

// The program sends the next frame while the box still carries out the one before (its write
// cycle, its read streaming back): at most this many frames are in flight, their replies
// taken in order. The box keeps the frames that wait in its receive ring.
constexpr unsigned frames_in_flight = 2;
// The status reply: letter, the rate code and mode byte the box serves, and whether the chip
// acknowledges its select (1) or not (0), then the CRC.
constexpr size_t status_reply_length = 4 + crc_length;
constexpr uint8_t chip_answers = 1;
constexpr uint8_t no_chip = 0;

// Addresses in frames are chip addresses; the box makes the device select from them by the
// mode: the block (address / 256) in the select in one-byte mode, the base in two-byte mode,
// address bits 17:16 in select bits 2:1 in wide mode. The same rules as the selects of the
// plain commands, so both boxes and both ways of reaching a cell agree; the bits above a
// mode's select wrap there.
constexpr uint8_t frame_select(uint32_t address, uint8_t mode) {
    return mode == wide_mode       ? wide_block_select(static_cast<unsigned>(address / wide_block_size))
           : mode == two_byte_mode ? select_base
                                   : block_select(static_cast<unsigned>(address / block_size));
}

// The box polls a page write's write cycle for at most this long, then reads back FFh.
constexpr unsigned write_poll_limit_ms = 20;
// A box in fast mode that has had no valid frame for this long is plain at 9600 again.
constexpr unsigned box_idle_limit_ms = 1000;
// Bytes of one frame come back to back; after a gap this long the box drops a partial frame.
constexpr unsigned frame_gap_ms = 10;
// The program's side: a reply is whole within this time after the request went out, plus the
// time its bytes and the request's take on the line (which matters at 9600).
constexpr unsigned reply_limit_ms = 100;
// The program sends a frame only while the box surely is still fast ...
constexpr unsigned still_fast_ms = 750;
// ... and after a failure or a long pause waits this long after its last frame, when the box
// surely is plain again.
constexpr unsigned surely_plain_ms = 1250;
// After the box's "X" answer the program waits this long before its first fast byte.
constexpr unsigned switch_guard_ms = 2;

// CRC-16 with polynomial 1021h, initial value 0, most significant bit first, no final
// inversion (the XMODEM form).
constexpr uint16_t crc16_update(uint16_t crc, uint8_t byte) {
    crc = static_cast<uint16_t>(crc ^ (static_cast<uint16_t>(byte) << 8));
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x8000U) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021U) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

}  // namespace wire
}  // namespace cobaltine

#endif
