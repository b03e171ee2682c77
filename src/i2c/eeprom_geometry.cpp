#include "i2c/eeprom_geometry.hpp"

namespace cobaltine::i2c {

EepromGeometry EepromGeometry::of(chips::ChipType type, std::uint8_t pins) {
    return of(type, chips::chip(type).page, pins);
}

EepromGeometry EepromGeometry::of(chips::ChipType type, std::size_t page, std::uint8_t pins) {
    const chips::Chip& chip = chips::chip(type);
    return EepromGeometry{chip.size, chip.address_bytes, chip.block_bits, page, pins};
}

std::uint8_t EepromGeometry::bus_address(std::uint32_t address) const {
    const auto block_mask = static_cast<std::uint8_t>((1u << block_bits) - 1u);
    const auto block = static_cast<std::uint8_t>((address >> (8 * address_bytes)) & block_mask);
    return static_cast<std::uint8_t>(eeprom_base_address | (pins & 0x07 & ~block_mask) | block);
}

std::size_t EepromGeometry::word_address(std::uint32_t address, std::uint8_t out[2]) const {
    if (address_bytes == 2) {
        out[0] = static_cast<std::uint8_t>(address >> 8);
        out[1] = static_cast<std::uint8_t>(address);
        return 2;
    }
    out[0] = static_cast<std::uint8_t>(address);
    return 1;
}

std::size_t EepromGeometry::read_span(std::uint32_t address) const {
    // The select carries the bits above the word address: a read stays in its block.
    const std::uint32_t in_block = (1u << (8 * address_bytes)) - 1u;
    const std::size_t end = block_bits > 0 || address_bytes == 1 ? (address | in_block) + 1 : size;
    return (end < size ? end : size) - address;
}

std::size_t EepromGeometry::page_span(std::uint32_t address) const { return page - (address % page); }

}  // namespace cobaltine::i2c
