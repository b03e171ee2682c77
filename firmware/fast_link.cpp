#include "fast_link.h"

#include "crc_table.h"
#include "eeprom.h"
#include "tick.h"
#include "twi.h"
#include "uart.h"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace fast_link {

namespace {

namespace wire = cobaltine::wire;

constexpr uint8_t crc_size = wire::crc_length;

// The longest frame: a wide-mode write of a 256-byte page.
uint8_t frame[wire::max_frame_length];
uint16_t reply_crc;

// The mode of the enter: the frames' address bytes and write limit follow it.
uint8_t mode;
uint8_t header_size;

void send(uint8_t byte) {
    reply_crc = crc_table::update(reply_crc, byte);
    uart::put(byte);
}

void send_crc() {
    const uint16_t crc = reply_crc;
    uart::put(static_cast<uint8_t>(crc >> 8));
    uart::put(static_cast<uint8_t>(crc));
}

// The reply's first bytes: the request's letter, address and count.
void send_echo(uint8_t size) {
    reply_crc = 0;
    for (uint8_t i = 0; i < size; ++i) send(frame[i]);
}

// The address bytes end at the count byte: the word address is the two before it.
uint8_t count_byte() { return frame[header_size - 1]; }
uint8_t low_byte() { return frame[header_size - 2]; }

eeprom::Cell cell_of() {
    eeprom::Cell cell{};
    cell.two_byte = wire::sends_high_byte(mode);
    cell.high = frame[header_size - 3];
    cell.low = low_byte();
    uint32_t address = 0;
    for (uint8_t i = 1; i < header_size - 1; ++i) address = address << 8 | frame[i];
    cell.select = wire::frame_select(address, mode);
    return cell;
}

// The bytes of the frame that frame[0] starts, its CRC included.
uint16_t frame_size(uint8_t count_byte) {
    switch (frame[0]) {
    case wire::frame_read: return header_size + crc_size;
    case wire::frame_write: return header_size + wire::write_count_of(count_byte, mode) + crc_size;
    default: return 1 + crc_size;  // leave, status
    }
}

enum class Received { whole, partial };

// Takes the rest of the frame whose letter is in frame[0], its bytes back to back. A write's
// data beyond the largest page is taken and dropped (the frame is refused for its count).
// crc: over every byte before the frame's own CRC.
Received receive_frame(uint16_t& size, uint16_t& crc) {
    size = frame_size(0);
    crc = crc_table::update(0, frame[0]);
    for (uint16_t got = 1; got < size; ++got) {
        uint8_t byte;
        if (!uart::take(byte) && !uart::get_within(byte, tick::now(), wire::frame_gap_ms + 1)) return Received::partial;
        if (got < sizeof frame) frame[got] = byte;
        if (got < size - crc_size) crc = crc_table::update(crc, byte);
        if (got == header_size - 1u && frame[0] == wire::frame_write) size = frame_size(byte);
    }
    return Received::whole;
}

bool count_fits(uint16_t size) {
    switch (frame[0]) {
    case wire::frame_read: return low_byte() + wire::count_of(count_byte()) <= wire::block_size;
    case wire::frame_write: return wire::write_fits(low_byte(), count_byte(), mode) && size <= sizeof frame;
    default: return true;
    }
}

bool crc_right(uint16_t size, uint16_t crc) {
    return frame[size - 2] == static_cast<uint8_t>(crc >> 8) && frame[size - 1] == static_cast<uint8_t>(crc);
}

// Carries out a valid frame; false when it was the leave.
bool carry_out(uint8_t rate_code) {
    switch (frame[0]) {
    case wire::frame_status: {
        // What the box serves, and whether the chip acknowledges the select of address 0.
        send_echo(1);
        send(rate_code);
        send(mode);
        const bool answers = twi::start(wire::frame_select(0, mode));
        twi::stop();
        send(answers ? wire::chip_answers : wire::no_chip);
        send_crc();
        return true;
    }
    case wire::frame_read:
        send_echo(header_size);
        eeprom::read_block(cell_of(), wire::count_of(count_byte()), send);
        send_crc();
        return true;
    case wire::frame_write:
        send_echo(header_size);
        eeprom::write_page(cell_of(), frame + header_size, wire::write_count_of(count_byte(), mode), send);
        send_crc();
        return true;
    default:
        send_echo(1);
        send_crc();
        return false;
    }
}

}  // namespace

void serve(uint8_t rate_code, uint8_t addressing_mode) {
    mode = addressing_mode;
    header_size = static_cast<uint8_t>(wire::frame_header_length_in(mode));
    uart::set_rate(wire::frame_rate_of(rate_code));
    twi::set_fast(true);
    tick::start();
    uint16_t last_valid = tick::now();
    for (bool serving = true; serving;) {
        if (!uart::get_within(frame[0], last_valid, wire::box_idle_limit_ms)) break;
        if (frame[0] != wire::frame_read && frame[0] != wire::frame_write && frame[0] != wire::frame_leave &&
            frame[0] != wire::frame_status)
            continue;
        uint16_t size, crc;
        if (receive_frame(size, crc) != Received::whole) continue;
        if (!count_fits(size) || !crc_right(size, crc)) {
            uart::put(wire::frame_refused);
            continue;
        }
        serving = carry_out(rate_code);
        last_valid = tick::now();
    }
    uart::set_rate(wire::plain_line_rate);
    twi::set_fast(false);
    tick::stop();
}

}  // namespace fast_link
