#include "cli/bus_chip_probe.hpp"

#include <array>

#include "i2c/eeprom_on_bus.hpp"

namespace cobaltine::cli {

i2c::EepromGeometry BusChipProbe::geometry_of(const ProbeAt& at) const {
    // The block rides in the select's bits 3..1 as the pins do: both go into the bus address.
    const auto pins = static_cast<std::uint8_t>(port_.pins() | (at.block & 0x07));
    if (at.two_byte) return {.size = 0x10000, .address_bytes = 2, .block_bits = 0, .page = 1, .pins = pins};
    return {.size = 0x100, .address_bytes = 1, .block_bits = 0, .page = 1, .pins = pins};
}

bool BusChipProbe::selected(const i2c::EepromGeometry& geometry) {
    const std::uint8_t address = geometry.bus_address(0);
    if (const auto known = selects_.find(address); known != selects_.end()) return known->second;
    std::array<i2c::Message, 1> message{{{address, i2c::Message::Direction::read, std::vector<std::uint8_t>(1)}}};
    const i2c::Status status =
        i2c::transfer_with_retries(*port_.bus(), port_.clock(), message, i2c::Eio::fault, transfers_retried_);
    check(i2c::outcome_of(status));
    return selects_[address] = status == i2c::Status::ok;
}

ProbeAnswer BusChipProbe::read(const ProbeAt& at) {
    const i2c::EepromGeometry geometry = geometry_of(at);
    i2c::EepromOnBus eeprom(*port_.bus(), geometry, port_.clock());
    if (const auto why = eeprom.unsupported_reason())
        return {ProbeAnswer::Kind::not_sent, std::nullopt, std::nullopt, *why};
    const bool select = selected(geometry);
    const i2c::RunResult result = eeprom.read(static_cast<std::uint32_t>(at.address), 1);
    transfers_retried_ += eeprom.transfers_retried();
    check(result.outcome);
    if (result.outcome != i2c::Status::ok) return {ProbeAnswer::Kind::answered, std::nullopt, select};
    return {ProbeAnswer::Kind::answered, result.bytes[0], select};
}

ProbeAnswer BusChipProbe::write(const ProbeAt& at, int value) {
    const i2c::EepromGeometry geometry = geometry_of(at);
    i2c::EepromOnBus eeprom(*port_.bus(), geometry, port_.clock());
    if (const auto why = eeprom.unsupported_reason())
        return {ProbeAnswer::Kind::not_sent, std::nullopt, std::nullopt, *why};
    const bool select = selected(geometry);
    const auto byte = static_cast<std::uint8_t>(value);
    const i2c::RunResult result = eeprom.write(static_cast<std::uint32_t>(at.address), std::span(&byte, 1));
    transfers_retried_ += eeprom.transfers_retried();
    check(result.outcome);
    if (result.outcome == i2c::Status::ok) return {ProbeAnswer::Kind::answered, result.bytes[0], select};
    if (result.outcome == i2c::Status::still_busy) return {ProbeAnswer::Kind::answered, std::nullopt, select};
    // Refused (the WP pin high without acknowledging data, or no chip): what the cell holds now.
    ProbeAnswer after = read(at);
    after.selected = select;
    return after;
}

}  // namespace cobaltine::cli
