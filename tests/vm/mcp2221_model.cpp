#include "mcp2221_model.hpp"

#include <algorithm>

namespace cobaltine::vm {

namespace {

constexpr std::uint8_t cmd_status = 0x10;
constexpr std::uint8_t cmd_write = 0x90;
constexpr std::uint8_t cmd_write_repeated_start = 0x92;
constexpr std::uint8_t cmd_write_no_stop = 0x94;
constexpr std::uint8_t cmd_read = 0x91;
constexpr std::uint8_t cmd_read_repeated_start = 0x93;
constexpr std::uint8_t cmd_get_data = 0x40;
constexpr std::uint8_t cmd_gpio_set = 0x50;
constexpr std::uint8_t cmd_gpio_get = 0x51;

constexpr std::uint8_t done = 0x00;
constexpr std::uint8_t get_data_error = 0x41;
constexpr std::uint8_t get_data_error_count = 127;
constexpr std::uint8_t cancel_request = 0x10;
constexpr std::uint8_t cancel_marked = 0x10;
constexpr std::uint8_t cancel_idle = 0x11;
constexpr std::uint8_t speed_request = 0x20;
constexpr std::uint8_t speed_set = 0x20;
constexpr std::uint8_t speed_not_set = 0x21;
constexpr std::uint8_t engine_busy = 0x01;
constexpr std::size_t ack_status_byte = 20;
constexpr std::uint8_t not_acknowledged_bit = 0x40;

constexpr std::uint8_t state_idle = 0x00;
constexpr std::uint8_t state_address_nack = 0x25;
constexpr std::uint8_t state_sending = 0x41;
constexpr std::uint8_t state_more_to_send = 0x43;
constexpr std::uint8_t state_held_no_stop = 0x45;
constexpr std::uint8_t state_read_partial = 0x54;
constexpr std::uint8_t state_read_data = 0x55;

constexpr std::size_t data_per_report = 60;
constexpr std::int64_t engine_hz = 12'000'000;
constexpr int clocks_per_byte = 9;

std::size_t length_of(const Report& command) { return command[1] | (static_cast<std::size_t>(command[2]) << 8); }

}  // namespace

Report Mcp2221Model::answer(const Report& command) {
    now_ = answered_before_ ? std::max(clock_.now(), now_ + usb_round_trip) : clock_.now();
    answered_before_ = true;
    switch (command[0]) {
    case cmd_status: return status(command);
    case cmd_write: return write(command, false, true);
    case cmd_write_repeated_start: return write(command, true, true);
    case cmd_write_no_stop: return write(command, false, false);
    case cmd_read: return read(command, false);
    case cmd_read_repeated_start: return read(command, true);
    case cmd_get_data: return get_data();
    case cmd_gpio_get: return gpio_get();
    case cmd_gpio_set:
    default: break;
    }
    Report reply{};
    reply[0] = command[0];
    reply[1] = done;
    return reply;
}

bool Mcp2221Model::start(std::uint8_t select) {
    acknowledged_ = chip_ != nullptr && chip_->start(select, now_);
    transaction_open_ = true;
    spend_bytes(1);
    if (!acknowledged_) {
        // The engine sends its STOP; the transfer is over, and the next command starts anew.
        state_ = state_address_nack;
        not_acknowledged_ = true;
        writing_ = false;
        stop(engine_free_at_);
    }
    return acknowledged_;
}

void Mcp2221Model::stop(Instant at) {
    if (chip_ != nullptr) chip_->stop(at);
    transaction_open_ = false;
}

// The bytes go out at the divider's clock (12 MHz / (divider + 3)), after what is still going.
void Mcp2221Model::spend_bytes(std::size_t bytes) {
    const auto clocks = static_cast<std::int64_t>(bytes) * clocks_per_byte * (divider_ + 3);
    engine_free_at_ = std::max(engine_free_at_, now_) + Duration(clocks * 1'000'000'000 / engine_hz);
}

// A data byte refused: the engine sends its STOP with the message unfinished, and stays stuck
// until a cancel.
void Mcp2221Model::data_not_acknowledged() {
    state_ = state_sending;
    stuck_ = true;
    not_acknowledged_ = true;
    writing_ = false;
    stop(engine_free_at_);
}

std::uint8_t Mcp2221Model::engine_state() const { return writing_ && sending() ? state_sending : state_; }

Report Mcp2221Model::busy(const Report& command) const {
    Report reply{};
    reply[0] = command[0];
    reply[1] = engine_busy;
    reply[2] = engine_state();
    return reply;
}

Report Mcp2221Model::status(const Report& command) {
    Report reply{};
    reply[0] = cmd_status;
    reply[1] = done;
    if (command[2] == cancel_request) {
        const bool idle = state_ == state_idle && !transaction_open_ && !writing_ && !sending();
        reply[2] = idle ? cancel_idle : cancel_marked;
        if (transaction_open_) stop(now_);
        state_ = state_idle;
        writing_ = false;
        stuck_ = false;
        not_acknowledged_ = false;
        engine_free_at_ = now_;
        read_data_.clear();
    }
    if (command[3] == speed_request) {
        // Not while a transfer is on, or the engine is stuck.
        const bool free = !stuck_ && !writing_ && !sending();
        if (free) divider_ = command[4];
        reply[3] = free ? speed_set : speed_not_set;
        reply[4] = command[4];
    }
    reply[8] = engine_state();
    reply[9] = static_cast<std::uint8_t>(requested_);
    reply[10] = static_cast<std::uint8_t>(requested_ >> 8);
    reply[11] = static_cast<std::uint8_t>(transferred_);
    reply[12] = static_cast<std::uint8_t>(transferred_ >> 8);
    reply[14] = divider_;
    reply[16] = address_;
    reply[ack_status_byte] = not_acknowledged_ ? not_acknowledged_bit : 0x00;
    reply[22] = 1;  // SCL and SDA high: the bus is free
    reply[23] = 1;
    reply[46] = 'A';  // hardware revision A.6, firmware 1.2
    reply[47] = '6';
    reply[48] = '1';
    reply[49] = '2';
    return reply;
}

Report Mcp2221Model::write(const Report& command, bool repeated_start, bool stop_at_end) {
    if (stuck_ || sending()) return busy(command);
    Report reply{};
    reply[0] = command[0];
    reply[1] = done;
    reply[2] = engine_state();
    if (!writing_) {
        // A new transfer: START (repeated if the bus is held) and the select.
        (void)repeated_start;
        requested_ = length_of(command);
        transferred_ = 0;
        address_ = command[3];
        state_ = state_idle;
        not_acknowledged_ = false;
        writing_ = true;
        if (!start(static_cast<std::uint8_t>(address_ & 0xFE))) return reply;
    }
    const std::size_t count = std::min(requested_ - transferred_, data_per_report);
    for (std::size_t i = 0; i < count; ++i) {
        spend_bytes(1);
        if (chip_ == nullptr || !chip_->write(command[4 + i])) {
            ++transferred_;
            data_not_acknowledged();
            return reply;
        }
        ++transferred_;
    }
    if (transferred_ < requested_) {
        state_ = state_more_to_send;
        return reply;
    }
    writing_ = false;
    if (stop_at_end) {
        stop(engine_free_at_);  // the chip's write cycle starts at the STOP, once the bytes are out
        state_ = state_idle;
    } else {
        state_ = state_held_no_stop;
    }
    return reply;
}

Report Mcp2221Model::read(const Report& command, bool repeated_start) {
    (void)repeated_start;
    if (stuck_ || writing_ || sending()) return busy(command);
    Report reply{};
    reply[0] = command[0];
    reply[1] = done;
    reply[2] = engine_state();
    requested_ = length_of(command);
    address_ = command[3];
    state_ = state_idle;
    not_acknowledged_ = false;
    read_data_.clear();
    read_taken_ = 0;
    if (!start(static_cast<std::uint8_t>(address_ | 0x01))) return reply;
    for (std::size_t i = 0; i < requested_; ++i) {
        const bool last = i + 1 == requested_;
        read_data_.push_back(chip_->read(last ? sim::Acknowledge::last : sim::Acknowledge::more));
    }
    spend_bytes(requested_);
    state_ = requested_ > data_per_report ? state_read_partial : state_read_data;
    transferred_ = read_data_.size();
    stop(engine_free_at_);
    return reply;
}

Report Mcp2221Model::get_data() {
    Report reply{};
    reply[0] = cmd_get_data;
    reply[2] = state_;
    if (state_ == state_address_nack) {
        // The command went through; the engine's state tells that nobody answered.
        reply[1] = done;
        reply[3] = get_data_error_count;
        return reply;
    }
    if (state_ != state_read_partial && state_ != state_read_data) {
        reply[1] = get_data_error;
        reply[3] = get_data_error_count;
        return reply;
    }
    const std::size_t count = std::min(read_data_.size() - read_taken_, data_per_report);
    reply[1] = done;
    reply[3] = static_cast<std::uint8_t>(count);
    std::copy_n(read_data_.begin() + static_cast<std::ptrdiff_t>(read_taken_), count, reply.begin() + 4);
    read_taken_ += count;
    // More to come in a later piece, or this was the last.
    reply[2] = read_taken_ < read_data_.size() ? state_read_partial : state_read_data;
    state_ = read_taken_ < read_data_.size() ? state_read_partial : state_idle;
    return reply;
}

Report Mcp2221Model::gpio_get() {
    Report reply{};
    reply[0] = cmd_gpio_get;
    reply[1] = done;
    for (int pin = 0; pin < 4; ++pin) {
        reply[2 + 2 * pin] = 0;  // low
        reply[3 + 2 * pin] = 1;  // input
    }
    return reply;
}

}  // namespace cobaltine::vm
