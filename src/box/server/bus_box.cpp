#include "box/server/bus_box.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "i2c/eeprom_on_bus.hpp"
#include "sim/box_framing.hpp"
#include "wire/fast_link_frames.hpp"

namespace cobaltine::box {

namespace {

// The adapter's port serves the one-byte and two-byte modes.
std::uint8_t mode_byte(bool two_byte) { return two_byte ? wire::two_byte_mode : wire::one_byte_mode; }

// Where a frame's cells lie on the bus: in two-byte mode the chip's pins select it; in
// one-byte mode the block of the address goes in the select beside the pins, as "C" puts it
// for the plain commands. A frame never leaves its 256-byte block, so one block's geometry
// holds it. A write frame is one page or less of its type, and every type's page divides the
// largest a frame carries, so the write goes as one page.
i2c::EepromGeometry frame_geometry(std::uint32_t address, bool two_byte, std::uint8_t pins) {
    if (two_byte) {
        return i2c::EepromGeometry{
            .size = 0x10000, .address_bytes = 2, .block_bits = 0, .page = wire::max_write_count, .pins = pins};
    }
    const auto block = static_cast<std::uint8_t>((address / wire::block_size) & wire::max_block);
    return i2c::EepromGeometry{.size = wire::block_size,
                               .address_bytes = 1,
                               .block_bits = 0,
                               .page = wire::max_write_count,
                               .pins = static_cast<std::uint8_t>(pins | block)};
}

// The cell inside the frame's geometry.
std::uint32_t cell_of(std::uint32_t address, bool two_byte) { return two_byte ? address : address % wire::block_size; }

// A write frame runs on the bus only inside the cells one select and word address reach (its
// block in one-byte mode, 64 KB in two-byte mode); past them it is a count out of range. The
// program never asks it, as it never crosses a page.
bool inside_addresses(std::string_view frame, bool two_byte) {
    if (static_cast<std::uint8_t>(frame[0]) != wire::frame_write) return true;
    const std::uint32_t address = sim::frame_address(frame, mode_byte(two_byte));
    const i2c::EepromGeometry geometry = frame_geometry(address, two_byte, 0);
    return cell_of(address, two_byte) + static_cast<std::uint8_t>(frame[3]) <= geometry.size;
}

}  // namespace

BusBox::BusBox(adapters::AdapterPort& port, AnswerSink answers) : port_(port), answers_(std::move(answers)) {}

void BusBox::receive(std::uint8_t byte, Instant at, std::uint32_t sender_rate) {
    settle(at);
    const bool after_quiet =
        refused_enter_ && at - last_arrival_ > std::chrono::milliseconds(wire::enter_refused_quiet_ms);
    last_arrival_ = at;
    // Sent at another rate, the byte is a framing error to the box's UART.
    if (sender_rate != 0 && sender_rate != rate_) return;
    if (refused_enter_) {
        // What follows an enter the box could not parse is no plain command.
        if (!after_quiet) return;
        refused_enter_ = false;
    }
    if (fast_) take_frame_byte(byte);
    else take_command_byte(byte);
}

// The partial frame a gap has ended, and the return to plain of a fast box left idle.
void BusBox::settle(Instant at) {
    if (!fast_) return;
    const Instant heard_from = std::max(last_arrival_, busy_until_);
    if (!pending_.empty() && at - heard_from > std::chrono::milliseconds(wire::frame_gap_ms)) pending_.clear();
    if (at - last_valid_ > std::chrono::milliseconds(wire::box_idle_limit_ms)) become_plain();
}

void BusBox::become_plain() {
    fast_ = false;
    rate_ = wire::plain_line_rate;
    pending_.clear();
}

void BusBox::take_command_byte(std::uint8_t byte) {
    // The adapter's box has taken every command before this one, so its mode is the one that
    // cuts this one.
    if (pending_.empty() && sim::command_length(byte, port_.two_byte_mode(), true) == 0) return;
    pending_ += static_cast<char>(byte);
    const auto letter = static_cast<std::uint8_t>(pending_[0]);
    if (pending_.size() < sim::command_length(letter, port_.two_byte_mode(), true)) return;
    const std::string command = std::move(pending_);
    pending_.clear();
    if (letter == wire::cmd_hardware) {
        answer(std::string(1, static_cast<char>(wire::fast_link_hello)));
    } else if (letter == wire::cmd_enter_fast) {
        // The adapter's port serves no wide mode, so an enter into it is one the box cannot carry.
        const bool wide = static_cast<std::uint8_t>(command[2]) == wire::wide_mode;
        const std::string reply =
            wide ? std::string(1, static_cast<char>(wire::frame_refused)) : sim::enter_reply(command);
        answer(reply);
        if (reply.size() == wire::enter_answer_length) {
            enter(static_cast<std::uint8_t>(command[1]), static_cast<std::uint8_t>(command[2]));
        } else {
            refused_enter_ = true;
        }
    } else {
        port_.send(command);
        answer(port_.read_bytes(port_.bytes_waiting()));
    }
}

// Once the answer has gone out: the rate, and the mode of the enter, which stays when the box
// is plain again.
void BusBox::enter(std::uint8_t code, std::uint8_t mode) {
    const char type[] = {static_cast<char>(wire::cmd_type), static_cast<char>(mode)};
    port_.send(std::string_view(type, sizeof type));
    fast_ = true;
    rate_code_ = code;
    rate_ = wire::frame_rate_of(code);
    last_valid_ = last_arrival_;
}

void BusBox::take_frame_byte(std::uint8_t byte) {
    const std::uint8_t mode = mode_byte(port_.two_byte_mode());
    if (pending_.empty() &&
        sim::fast_frame_length(std::string_view(reinterpret_cast<const char*>(&byte), 1), mode) == 0)
        return;
    pending_ += static_cast<char>(byte);
    if (pending_.size() == sim::fast_frame_length(pending_, mode)) carry_out_frame();
}

void BusBox::carry_out_frame() {
    const std::string frame = std::move(pending_);
    pending_.clear();
    if (!sim::frame_acceptable(frame, mode_byte(port_.two_byte_mode())) ||
        !inside_addresses(frame, port_.two_byte_mode())) {
        busy_until_ = port_.clock().now();
        answer(std::string(1, static_cast<char>(wire::frame_refused)));
        return;
    }
    const std::string reply = wire::with_crc(frame_work(frame));
    busy_until_ = port_.clock().now();
    last_valid_ = busy_until_;
    answer(reply);
    if (static_cast<std::uint8_t>(frame[0]) == wire::frame_leave) become_plain();
}

// The reply to a frame the box carries out, without its CRC: the request echoed, then what
// the chip gave.
std::string BusBox::frame_work(const std::string& frame) {
    const auto letter = static_cast<std::uint8_t>(frame[0]);
    if (letter == wire::frame_leave) return std::string(1, static_cast<char>(letter));
    const bool two_byte = port_.two_byte_mode();
    if (letter == wire::frame_status) {
        return {static_cast<char>(letter), static_cast<char>(rate_code_), static_cast<char>(mode_byte(two_byte)),
                static_cast<char>(chip_answers())};
    }
    const std::uint32_t address = sim::frame_address(frame, mode_byte(two_byte));
    i2c::EepromOnBus eeprom(port_.bus(), frame_geometry(address, two_byte, port_.pins()), port_.clock());
    const auto count_byte = static_cast<std::uint8_t>(frame[3]);
    const i2c::RunResult result =
        letter == wire::frame_read
            ? eeprom.read(cell_of(address, two_byte), wire::count_of(count_byte))
            : eeprom.write(cell_of(address, two_byte),
                           std::span(reinterpret_cast<const std::uint8_t*>(frame.data()) + wire::frame_header_length,
                                     count_byte));
    port_.check(result.outcome);
    std::string reply = frame.substr(0, wire::frame_header_length);
    reply.append(result.bytes.begin(), result.bytes.end());
    return reply;
}

// Whether the chip acknowledges the select of address 0; one byte read is the probe every
// adapter offers.
std::uint8_t BusBox::chip_answers() {
    const bool two_byte = port_.two_byte_mode();
    i2c::EepromOnBus eeprom(port_.bus(), frame_geometry(0, two_byte, port_.pins()), port_.clock());
    const i2c::RunResult result = eeprom.read(0, 1);
    port_.check(result.outcome);
    return result.outcome == i2c::Status::ok ? wire::chip_answers : wire::no_chip;
}

void BusBox::answer(const std::string& bytes) {
    for (const char byte : bytes) answers_(static_cast<std::uint8_t>(byte), rate_);
}

}  // namespace cobaltine::box
