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

constexpr std::uint8_t state_idle = 0x00;
constexpr std::uint8_t state_address_nack = 0x25;
constexpr std::uint8_t state_read_data = 0x55;

constexpr std::size_t data_per_report = 60;

std::size_t length_of(const Report& command) { return command[1] | (static_cast<std::size_t>(command[2]) << 8); }

}  // namespace

Report Mcp2221Model::answer(const Report& command) {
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
    acknowledged_ = chip_ != nullptr && chip_->start(select, clock_.now());
    transaction_open_ = true;
    if (!acknowledged_) state_ = state_address_nack;
    return acknowledged_;
}

void Mcp2221Model::stop() {
    if (chip_ != nullptr) chip_->stop(clock_.now());
    transaction_open_ = false;
}

Report Mcp2221Model::status(const Report& command) {
    Report reply{};
    reply[0] = cmd_status;
    reply[1] = done;
    if (command[2] == cancel_request) {
        reply[2] = state_ == state_idle && !transaction_open_ ? cancel_idle : cancel_marked;
        if (transaction_open_) stop();
        state_ = state_idle;
        writing_ = false;
        read_data_.clear();
    }
    if (command[3] == speed_request) {
        divider_ = command[4];
        reply[3] = speed_set;
        reply[4] = divider_;
    }
    reply[8] = state_;
    reply[9] = static_cast<std::uint8_t>(requested_);
    reply[10] = static_cast<std::uint8_t>(requested_ >> 8);
    reply[11] = static_cast<std::uint8_t>(transferred_);
    reply[12] = static_cast<std::uint8_t>(transferred_ >> 8);
    reply[14] = divider_;
    reply[16] = address_;
    reply[22] = 1;  // SCL and SDA high: the bus is free
    reply[23] = 1;
    reply[46] = 'A';  // hardware revision A.6, firmware 1.2
    reply[47] = '6';
    reply[48] = '1';
    reply[49] = '2';
    return reply;
}

Report Mcp2221Model::write(const Report& command, bool repeated_start, bool stop_at_end) {
    Report reply{};
    reply[0] = command[0];
    reply[1] = done;
    if (!writing_) {
        // A new transfer: START (repeated if the bus is held) and the select.
        (void)repeated_start;
        requested_ = length_of(command);
        transferred_ = 0;
        address_ = command[3];
        state_ = state_idle;
        writing_ = true;
        start(static_cast<std::uint8_t>(address_ & 0xFE));
    }
    const std::size_t count = std::min(requested_ - transferred_, data_per_report);
    for (std::size_t i = 0; i < count && acknowledged_; ++i) {
        acknowledged_ = chip_->write(command[4 + i]);
        if (!acknowledged_) state_ = state_address_nack;
    }
    transferred_ += count;
    if (transferred_ >= requested_ || !acknowledged_) {
        writing_ = false;
        if (stop_at_end || !acknowledged_) stop();
    }
    reply[2] = state_;
    return reply;
}

Report Mcp2221Model::read(const Report& command, bool repeated_start) {
    (void)repeated_start;
    Report reply{};
    reply[0] = command[0];
    reply[1] = done;
    requested_ = length_of(command);
    address_ = command[3];
    state_ = state_idle;
    read_data_.clear();
    read_taken_ = 0;
    if (start(static_cast<std::uint8_t>(address_ | 0x01))) {
        for (std::size_t i = 0; i < requested_; ++i) {
            const bool last = i + 1 == requested_;
            read_data_.push_back(chip_->read(last ? box::Acknowledge::last : box::Acknowledge::more));
        }
        state_ = state_read_data;
    }
    transferred_ = read_data_.size();
    stop();
    reply[2] = state_;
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
    if (state_ != state_read_data) {
        reply[1] = get_data_error;
        reply[3] = get_data_error_count;
        return reply;
    }
    const std::size_t count = std::min(read_data_.size() - read_taken_, data_per_report);
    reply[1] = done;
    reply[3] = static_cast<std::uint8_t>(count);
    std::copy_n(read_data_.begin() + static_cast<std::ptrdiff_t>(read_taken_), count, reply.begin() + 4);
    read_taken_ += count;
    if (read_taken_ >= read_data_.size()) state_ = state_idle;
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
