#include "app/link_basics.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "app/session.hpp"

namespace cobaltine {

namespace {

// Base I/O address of each controller, chosen by the port name's last character.
constexpr std::string_view port_digits = "1234";
constexpr std::array<std::uint16_t, 4> base_addresses{0x3F8, 0x2F8, 0x3E8, 0x2E8};

constexpr std::uint16_t modem_control = 4;
constexpr std::uint16_t modem_status = 6;
constexpr std::uint16_t scratch = 7;

constexpr std::uint8_t dtr_rts_out2 = 0x0B;
constexpr std::uint8_t box_seen = 0x30;  // CTS and DSR on, RI and DCD off, nothing changed

}  // namespace

PortProbe ProbePort(Session& session, std::string_view port_name) { return ProbePort(session.io_ports, port_name); }

PortProbe ProbePort(IoPorts& io, std::string_view port_name) {
    if (port_name.empty()) return PortProbe::not_a_port;
    const std::size_t digit = port_digits.find(port_name.back());
    if (digit == std::string_view::npos) return PortProbe::not_a_port;
    const std::uint16_t base = base_addresses[digit];
    auto reg = [base](std::uint16_t offset) { return static_cast<std::uint16_t>(base + offset); };

    // Both patterns are always tried, so the accesses are the same whatever the first gave.
    bool scratch_kept = true;
    io.write(reg(scratch), 0x55);
    if (io.read(reg(scratch)) != 0x55) scratch_kept = false;
    io.write(reg(scratch), 0xAA);
    if (io.read(reg(scratch)) != 0xAA) scratch_kept = false;
    if (!scratch_kept) return PortProbe::no_controller;

    io.write(reg(modem_control), dtr_rts_out2);
    io.read(reg(modem_status));  // clears the change bits
    const std::uint8_t status = io.read(reg(modem_status));
    return status == box_seen ? PortProbe::box_found : PortProbe::no_box;
}

void OpenProgrammerLink(Session& session, std::string_view port_name) {
    OpenProgrammerLink(session.channels, port_name);
}

void OpenProgrammerLink(Channels& channels, std::string_view port_name) {
    channels.open_serial(std::string(port_name) + link_settings_text);
}

int ReceiveByte(Session& session) {
    return ReceiveByte(session.channels.serial(), session.clock, [&session] { session.console.refresh(); });
}

}  // namespace cobaltine
