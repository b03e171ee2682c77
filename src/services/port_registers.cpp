#include "services/port_registers.hpp"

#include <optional>

#include "services/serial_port.hpp"

namespace cobaltine {

namespace {

constexpr std::array<std::uint16_t, 4> base_addresses{0x3F8, 0x2F8, 0x3E8, 0x2E8};  // COM1..COM4

constexpr std::uint16_t modem_control_offset = 4;
constexpr std::uint16_t line_status_offset = 5;
constexpr std::uint16_t modem_status_offset = 6;
constexpr std::uint16_t scratch_offset = 7;

// What an address with nothing behind it reads as: the bus floats high.
constexpr std::uint8_t floating_bus = 0xFF;
// An idle transmitter: holding register and shift register empty.
constexpr std::uint8_t idle_line_status = 0x60;

struct Register {
    std::size_t controller;  // 0..3 for COM1..COM4
    std::uint16_t offset;
};

std::optional<Register> decode(std::uint16_t address) {
    for (std::size_t i = 0; i < base_addresses.size(); ++i) {
        if (address >= base_addresses[i] && address < base_addresses[i] + 8)
            return Register{i, static_cast<std::uint16_t>(address - base_addresses[i])};
    }
    return std::nullopt;
}

// Modem status bits 4 to 7.
std::uint8_t line_bits(const ModemLines& lines) {
    return static_cast<std::uint8_t>((lines.cts ? 0x10 : 0) | (lines.dsr ? 0x20 : 0) | (lines.ri ? 0x40 : 0) |
                                     (lines.dcd ? 0x80 : 0));
}

// Bits 0 to 3: delta CTS, delta DSR, trailing edge of RI, delta DCD.
std::uint8_t change_bits(std::uint8_t before, std::uint8_t now) {
    const std::uint8_t changed = static_cast<std::uint8_t>((before ^ now) >> 4);
    const std::uint8_t ri_fell = (before & 0x40) && !(now & 0x40) ? 0x04 : 0x00;
    return static_cast<std::uint8_t>((changed & 0x0B) | ri_fell);
}

}  // namespace

void EmulatedIoPorts::write(std::uint16_t address, std::uint8_t value) {
    const auto reg = decode(address);
    if (!reg) return;
    PortHardware* hardware = ports_.hardware(static_cast<int>(reg->controller) + 1);
    if (!hardware || !hardware->controller_present()) return;

    Controller& c = controllers_[reg->controller];
    switch (reg->offset) {
    case scratch_offset: c.scratch = value; return;
    case modem_control_offset:
        c.modem_control = static_cast<std::uint8_t>(value & 0x1F);
        hardware->set_modem_control((value & 0x01) != 0, (value & 0x02) != 0);
        return;
    default: return;  // the data path is the serial link's, not the probe's
    }
}

// The change bits are taken against the lines seen at this controller's previous status
// read; before the first read that is "all off", so a first read right after start-up
// shows the lines that are on as changed. The probe reads twice and keeps the second.
std::uint8_t EmulatedIoPorts::read(std::uint16_t address) {
    const auto reg = decode(address);
    if (!reg) return floating_bus;
    PortHardware* hardware = ports_.hardware(static_cast<int>(reg->controller) + 1);
    if (!hardware || !hardware->controller_present()) return floating_bus;

    Controller& c = controllers_[reg->controller];
    switch (reg->offset) {
    case scratch_offset: return c.scratch;
    case modem_control_offset: return c.modem_control;
    case line_status_offset: return idle_line_status;
    case modem_status_offset: {
        const std::uint8_t now = line_bits(hardware->modem_lines());
        const std::uint8_t status = static_cast<std::uint8_t>(now | change_bits(c.last_status, now));
        c.last_status = now;
        return status;
    }
    default: return 0x00;
    }
}

}  // namespace cobaltine
