#include "adapters/registry/adapter_port.hpp"

#include <algorithm>

#include "services/failure.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::adapters {

namespace {

// What "N" answers: any byte but the fast link's hello, which an adapter does not speak.
constexpr char hardware_answer = 'N';

std::size_t parameter_bytes(std::uint8_t command, std::uint8_t mode) {
    const bool high_byte = wire::sends_high_byte(mode);
    switch (command) {
    case wire::cmd_type:
    case wire::cmd_select: return 1;
    case wire::cmd_read: return high_byte ? 2 : 1;
    case wire::cmd_write: return high_byte ? 3 : 2;
    default: return 0;
    }
}

}  // namespace

AdapterPort::AdapterPort(AdapterBox& box) : box_(box) {}

void AdapterPort::send(std::string_view bytes) {
    if (box_.lost()) check(i2c::Status::gone);
    pending_ += bytes;
    while (!pending_.empty() && take_command()) {
    }
}

bool AdapterPort::take_command() {
    const auto command = static_cast<std::uint8_t>(pending_[0]);
    const std::size_t needed = parameter_bytes(command, mode_);
    if (pending_.size() < 1 + needed) return false;
    auto parameter = [this](std::size_t i) { return static_cast<std::uint8_t>(pending_[1 + i]); };
    const bool high_byte = wire::sends_high_byte(mode_);
    switch (command) {
    case wire::cmd_firmware: answers_ += bus().name(); break;
    case wire::cmd_hardware: answers_ += hardware_answer; break;
    case wire::cmd_type:
        if (wire::plain_mode(parameter(0))) mode_ = parameter(0);
        break;
    case wire::cmd_select: select_ = parameter(0); break;
    case wire::cmd_read:
        answers_ += static_cast<char>(read_cell(high_byte ? parameter(0) | (parameter(1) << 8) : parameter(0)));
        break;
    case wire::cmd_write: {
        const std::uint32_t address = high_byte ? parameter(0) | (parameter(1) << 8) : parameter(0);
        answers_ += static_cast<char>(write_cell(address, parameter(high_byte ? 2 : 1)));
        break;
    }
    default: break;  // starts no command
    }
    pending_.erase(0, 1 + needed);
    return true;
}

// One cell as the box reaches it: in one-byte mode as a 24C02's, the select's block bits and
// the pins making the chip address; in two-byte mode as a 24C512's, behind the pins alone; in
// wide mode as a 24C512's behind the pins and the select's bits 2:1, the address bits above
// the two address bytes.
i2c::EepromGeometry AdapterPort::cell_geometry() const {
    constexpr std::size_t one_cell = 1;
    if (mode_ == wire::one_byte_mode) {
        const auto block = static_cast<std::uint8_t>((select_ >> 1) & wire::max_block);
        return i2c::EepromGeometry::of(chips::ChipType::c24c02, one_cell, static_cast<std::uint8_t>(pins() | block));
    }
    const auto wide_block =
        static_cast<std::uint8_t>(mode_ == wire::wide_mode ? (select_ & wire::wide_block_bits) >> 1 : 0);
    return i2c::EepromGeometry::of(chips::ChipType::c24c512, one_cell, static_cast<std::uint8_t>(pins() | wide_block));
}

int AdapterPort::read_cell(std::uint32_t address) {
    i2c::EepromOnBus eeprom(bus(), cell_geometry(), clock());
    const i2c::RunResult result = eeprom.read(address, 1);
    check(result.outcome);
    return result.bytes[0];
}

int AdapterPort::write_cell(std::uint32_t address, std::uint8_t value) {
    i2c::EepromOnBus eeprom(bus(), cell_geometry(), clock());
    const i2c::RunResult result = eeprom.write(address, std::span(&value, 1));
    check(result.outcome);
    return result.bytes[0];
}

std::size_t AdapterPort::bytes_waiting() { return answers_.size(); }

bool AdapterPort::wait_for_byte(Instant deadline) {
    if (!answers_.empty()) return true;
    clock().sleep_until(deadline);
    return false;
}

std::string AdapterPort::read_bytes(std::size_t n) {
    if (box_.lost()) check(i2c::Status::gone);
    // Every answer is waiting as soon as its command is sent; nothing more will come.
    const std::size_t taken = std::min(n, answers_.size());
    std::string bytes = answers_.substr(0, taken);
    answers_.erase(0, taken);
    return bytes;
}

}  // namespace cobaltine::adapters
