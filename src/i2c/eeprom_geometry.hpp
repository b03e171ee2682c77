#pragma once
// Where a 24Cxx's addresses go on the I2C bus: the 7-bit address 1010 A2 A1 A0, of which the
// low block_bits carry the upper address bits (24C04/08/16, 24CM01/02) and the rest are the chip's
// address pins; then one or two word address bytes, high byte first.
#include <cstddef>
#include <cstdint>

#include "chips/chip_catalogue.hpp"

namespace cobaltine::i2c {

inline constexpr std::uint8_t eeprom_base_address = 0x50;  // the select byte A0h, shifted

struct EepromGeometry {
    std::size_t size = 256;
    int address_bytes = 1;  // word address bytes: 1 or 2
    int block_bits = 0;     // 7-bit address bits 2..0 used as upper address bits: 0 to 3
    std::size_t page = 8;   // bytes one write may latch (1: byte writes only)
    std::uint8_t pins = 0;  // how A2..A0 are wired; only the bits that are not block bits count

    // The type's cells as the catalogue gives them, its page or a maker's, behind the pins.
    static EepromGeometry of(chips::ChipType type, std::uint8_t pins = 0);
    static EepromGeometry of(chips::ChipType type, std::size_t page, std::uint8_t pins);

    // The 7-bit address that selects the cell.
    std::uint8_t bus_address(std::uint32_t address) const;
    // The word address bytes for the cell, in bus order.
    std::size_t word_address(std::uint32_t address, std::uint8_t out[2]) const;
    // Bytes one sequential read may take from address: to the end of the select's block (one
    // word address byte reaches 256 cells) or of the chip, where the read would roll over.
    std::size_t read_span(std::uint32_t address) const;
    // Bytes one write may carry from address: to the end of its page.
    std::size_t page_span(std::uint32_t address) const;
};

}  // namespace cobaltine::i2c
