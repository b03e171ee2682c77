#include "i2c/eeprom_geometry.hpp"

#include <gtest/gtest.h>

namespace cobaltine::i2c {
namespace {

using chips::ChipType;

struct Placement {
    ChipType type;
    std::uint8_t pins;
    std::uint32_t address;
    std::uint8_t bus_address;
    std::vector<std::uint8_t> word;
    std::size_t read_span;  // to the block's or the chip's end
    std::size_t page_span;
};

TEST(EepromGeometry, PlacesEachCellOnTheBus) {
    const Placement cases[] = {
        {ChipType::c24c00, 0, 0x0F, 0x50, {0x0F}, 1, 1},
        {ChipType::c24c02, 0, 0x13, 0x50, {0x13}, 0xED, 5},
        {ChipType::c24c02, 5, 0x13, 0x55, {0x13}, 0xED, 5},  // all three pins count
        {ChipType::c24c04, 7, 0x1FF, 0x57, {0xFF}, 1, 1},    // A0 is the block bit
        {ChipType::c24c04, 6, 0x0FF, 0x56, {0xFF}, 1, 1},
        {ChipType::c24c08, 0, 0x2AB, 0x52, {0xAB}, 0x55, 5},
        {ChipType::c24c16, 7, 0x7FF, 0x57, {0xFF}, 1, 1},  // no pins left
        {ChipType::c24c16, 0, 0x100, 0x51, {0x00}, 0x100, 16},
        {ChipType::c24c32, 3, 0x0FFF, 0x53, {0x0F, 0xFF}, 1, 1},
        {ChipType::c24c64, 0, 0x1234, 0x50, {0x12, 0x34}, 0x2000 - 0x1234, 12},
        {ChipType::c24c256, 0, 0x00FF, 0x50, {0x00, 0xFF}, 0x8000 - 0xFF, 1},  // reads run past 256
    };
    for (const Placement& c : cases) {
        const EepromGeometry g = EepromGeometry::of(c.type, c.pins);
        SCOPED_TRACE(std::string(chips::chip(c.type).name) + " at " + std::to_string(c.address));
        EXPECT_EQ(g.bus_address(c.address), c.bus_address);
        std::uint8_t word[2] = {};
        const std::size_t n = g.word_address(c.address, word);
        EXPECT_EQ(std::vector<std::uint8_t>(word, word + n), c.word);
        EXPECT_EQ(g.read_span(c.address), c.read_span);
        EXPECT_EQ(g.page_span(c.address), c.page_span);
    }
}

}  // namespace
}  // namespace cobaltine::i2c
