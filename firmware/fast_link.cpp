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

// The longest frame: a wide-mode write of a 256-byte page. It holds the frame being carried
// out until its bytes are no longer needed, then the next one as it comes.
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

bool starts_frame(uint8_t letter) {
    return letter == wire::frame_read || letter == wire::frame_write || letter == wire::frame_leave ||
           letter == wire::frame_status;
}

// The next frame, taken into frame[] byte by byte as it comes: while the box waits for it,
// and before that while the frame before still runs on the bus (between the polls of a write
// cycle, beside every eighth byte of a reply), so that it is checked and begun the moment the one
// before is done. A write's data beyond the largest page is taken and dropped (the frame is
// refused for its count).
struct Intake {
    bool open;      // frame[] is free: what it held of the frame before has been used
    uint16_t got;   // bytes of the next frame in hand, its letter first
    uint16_t size;  // its length, CRC included, as far as its bytes so far tell
    uint16_t crc;   // over every byte in hand before the frame's own CRC
    bool whole() const { return got != 0 && got >= size; }
};
Intake intake;

// Bytes that begin no frame are dropped, as they come.
void take_in(uint8_t byte) {
    if (intake.got == 0) {
        if (!starts_frame(byte)) return;
        frame[0] = byte;
        intake.size = frame_size(0);
        intake.crc = crc_table::update(0, byte);
        intake.got = 1;
        return;
    }
    const uint16_t got = intake.got++;
    if (got < sizeof frame) frame[got] = byte;
    if (got < intake.size - crc_size) intake.crc = crc_table::update(intake.crc, byte);
    if (got == header_size - 1u && frame[0] == wire::frame_write) intake.size = frame_size(byte);
}

// What has come of the next frame, without waiting.
void take_waiting() {
    uint8_t byte;
    while (intake.open && !intake.whole() && uart::take(byte)) take_in(byte);
}

// One byte of the next frame at most: beside a byte of a reply, while the bus moves the next.
void take_one() {
    uint8_t byte;
    if (intake.open && !intake.whole() && uart::take(byte)) take_in(byte);
}

// A reply's data byte: the next frame's bytes come in beside every eighth. Beside each, the
// work would outlast the bus's byte at 400 kHz with the line at 1 Mbaud, and hold up the bus.
void send_data(uint8_t byte) {
    static uint8_t beat;
    send(byte);
    if ((++beat & 7) == 0) take_one();
}

// The rest of a frame begun, its bytes back to back: false when the PC paused in it for longer
// than the frame gap (the partial frame is dropped).
bool take_rest() {
    while (!intake.whole()) {
        uint8_t byte;
        if (!uart::take(byte) && !uart::get_within(byte, tick::now(), wire::frame_gap_ms + 1)) return false;
        take_in(byte);
    }
    return true;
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

// A read can be kept open: its last byte acknowledged and the next cell's byte begun at once
// (the bus held after it), so that a next read from that cell, under the same select, goes on
// without a START, its address and a repeated START: the bus time of four bytes a frame, and
// the bus moves while the box answers one frame and takes the next. It is kept open only for
// a next frame already whole and valid.
constexpr uint8_t max_address_bytes = 3;  // wide mode's
struct ReadEnd {
    bool open;                        // the bus is held after the next cell's byte
    bool may_go_on;                   // the next cell is under the read's select and in its word address
    uint8_t next[max_address_bytes];  // the address bytes of the next cell, as a frame has them
};
ReadEnd read_end;

uint8_t address_bytes() { return static_cast<uint8_t>(header_size - 2); }

// The read in frame[] of count cells: where the cell after its last is, and whether that cell
// is one the chip's address counter reaches under the same select (no carry out of the word
// address: past a block's end in one-byte mode, past 64 KB otherwise).
void note_end(uint16_t count) {
    const uint8_t bytes = address_bytes();
    for (uint8_t i = 0; i < bytes; ++i) read_end.next[i] = frame[1 + i];
    uint16_t carry = count;
    const uint8_t word_bytes = wire::sends_high_byte(mode) ? 2 : 1;
    for (uint8_t k = 0; k < word_bytes; ++k) {
        uint8_t& byte = read_end.next[bytes - 1 - k];
        const uint16_t sum = static_cast<uint16_t>(byte + carry);
        byte = static_cast<uint8_t>(sum);
        carry = sum >> 8;
    }
    read_end.may_go_on = carry == 0;
}

// Whether the read in frame[] starts at the cell after the last read's.
bool goes_on() {
    if (!read_end.may_go_on) return false;
    for (uint8_t i = 0; i < address_bytes(); ++i)
        if (frame[1 + i] != read_end.next[i]) return false;
    return true;
}

// Asked as a read begins its last byte: whether the frame behind it is a read that goes on
// (of more than one byte: the first is begun acknowledged, before it is looked at).
bool keep_open() {
    return intake.whole() && frame[0] == wire::frame_read && wire::count_of(count_byte()) > 1 &&
           count_fits(intake.size) && crc_right(intake.size, intake.crc) && goes_on();
}

// Carries out a valid frame, whose CRC is request_crc; false when it was the leave.
bool carry_out(uint8_t rate_code, uint16_t request_crc) {
    if (read_end.open && (frame[0] != wire::frame_read || !goes_on())) {
        eeprom::close_read();
        read_end.open = false;
    }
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
    case wire::frame_read: {
        // The echo is the whole request before its CRC, so the reply's CRC so far is the
        // request's. A read that goes on needs no cell: the chip's counter is on it.
        for (uint8_t i = 0; i < header_size; ++i) uart::put(frame[i]);
        reply_crc = request_crc;
        const bool going_on = read_end.open;
        const eeprom::Cell cell = going_on ? eeprom::Cell{} : cell_of();
        const uint16_t count = wire::count_of(count_byte());
        note_end(count);
        intake.open = true;
        read_end.open = eeprom::read_block(cell, count, send_data, going_on, keep_open);
        send_crc();
        return true;
    }
    case wire::frame_write: {
        send_echo(header_size);
        // The data stays in frame[] until the write cycle's first poll: the intake opens there.
        eeprom::write_page(cell_of(), frame + header_size, wire::write_count_of(count_byte(), mode), send_data, [] {
            intake.open = true;
            take_waiting();
        });
        send_crc();
        return true;
    }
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
    intake = Intake{true, 0, 0, 0};
    read_end = ReadEnd{false, false, {}};
    for (bool serving = true; serving;) {
        intake.open = true;
        if (intake.got == 0) {
            uint8_t byte;
            if (!uart::get_within(byte, last_valid, wire::box_idle_limit_ms)) break;
            take_in(byte);
            continue;
        }
        const bool whole = take_rest();
        const uint16_t size = intake.size;
        const uint16_t crc = intake.crc;
        intake = Intake{false, 0, 0, 0};
        if (!whole) continue;
        if (!count_fits(size) || !crc_right(size, crc)) {
            uart::put(wire::frame_refused);
            continue;
        }
        serving = carry_out(rate_code, crc);
        last_valid = tick::now();
    }
    if (read_end.open) eeprom::close_read();
    uart::set_rate(wire::plain_line_rate);
    twi::set_fast(false);
    tick::stop();
}

}  // namespace fast_link
