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

constexpr uint8_t header_size = wire::frame_header_length;
constexpr uint8_t crc_size = wire::crc_length;

uint8_t frame[wire::max_frame_length];
uint16_t reply_crc;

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

eeprom::Cell cell_of(bool two_byte_mode) {
    eeprom::Cell cell{};
    cell.two_byte = two_byte_mode;
    cell.high = frame[1];
    cell.low = frame[2];
    cell.select = wire::frame_select(static_cast<uint32_t>(frame[1]) << 8 | frame[2], two_byte_mode);
    return cell;
}

// The bytes of the frame that frame[0] starts, its CRC included.
uint16_t frame_size(uint8_t count_byte) {
    switch (frame[0]) {
    case wire::frame_read: return header_size + crc_size;
    case wire::frame_write: return header_size + count_byte + crc_size;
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
        if (!uart::get_within(byte, tick::now(), wire::frame_gap_ms + 1)) return Received::partial;
        if (got < sizeof frame) frame[got] = byte;
        if (got < size - crc_size) crc = crc_table::update(crc, byte);
        if (got == header_size - 1 && frame[0] == wire::frame_write) size = frame_size(byte);
    }
    return Received::whole;
}

bool count_fits(uint16_t size) {
    switch (frame[0]) {
    case wire::frame_read: return frame[2] + wire::count_of(frame[3]) <= wire::block_size;
    case wire::frame_write: return frame[3] >= 1 && frame[3] <= wire::max_write_count && size <= sizeof frame;
    default: return true;
    }
}

bool crc_right(uint16_t size, uint16_t crc) {
    return frame[size - 2] == static_cast<uint8_t>(crc >> 8) && frame[size - 1] == static_cast<uint8_t>(crc);
}

// Carries out a valid frame; false when it was the leave.
bool carry_out(uint8_t rate_code, bool two_byte_mode) {
    switch (frame[0]) {
    case wire::frame_status: {
        // What the box serves, and whether the chip acknowledges the select of address 0.
        send_echo(1);
        send(rate_code);
        send(two_byte_mode ? wire::two_byte_mode : wire::one_byte_mode);
        const bool answers = twi::start(wire::frame_select(0, two_byte_mode));
        twi::stop();
        send(answers ? wire::chip_answers : wire::no_chip);
        send_crc();
        return true;
    }
    case wire::frame_read:
        send_echo(header_size);
        eeprom::read_block(cell_of(two_byte_mode), wire::count_of(frame[3]), send);
        send_crc();
        return true;
    case wire::frame_write:
        send_echo(header_size);
        eeprom::write_page(cell_of(two_byte_mode), frame + header_size, frame[3], send);
        send_crc();
        return true;
    default:
        send_echo(1);
        send_crc();
        return false;
    }
}

}  // namespace

void serve(uint8_t rate_code, bool two_byte_mode) {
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
        serving = carry_out(rate_code, two_byte_mode);
        last_valid = tick::now();
    }
    uart::set_rate(wire::plain_line_rate);
    twi::set_fast(false);
    tick::stop();
}

}  // namespace fast_link
