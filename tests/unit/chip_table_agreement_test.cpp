// Every part of the program that works on a type takes it from the one catalogue: the menu's
// type table, the bus geometry of the direct adapters and the chip model agree with its row
// on all thirteen types, and every block select the program sends finds its block.
#include <gtest/gtest.h>

#include <string>

#include "app/device_types.hpp"
#include "i2c/eeprom_geometry.hpp"
#include "sim/chip_model.hpp"
#include "support/chip_types.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine {
namespace {

// The select the program sends for a block: "C" with a 256-byte block of a one-byte type, or
// wide mode's 64 KB block of a larger one.
std::uint8_t program_select(const DeviceTypeInfo& type, unsigned block) {
    if (type.addressing == AddressingClass::one_byte) return static_cast<std::uint8_t>(wire::block_select(block));
    return wire::wide_select(wire::wide_block_select(block));
}

TEST(ChipTableAgreement, EveryTypeIsTheSameChipToTheMenuTheBusAndTheModel) {
    for (const chips::ChipType t : testing::every_chip_type) {
        const chips::Chip& chip = chips::chip(t);
        SCOPED_TRACE(std::string(chip.name));
        const DeviceTypeInfo& type = device_type_info(t);
        EXPECT_EQ(type.name, chip.name);
        EXPECT_EQ(static_cast<std::size_t>(type.end_address) + 1, chip.size);
        EXPECT_EQ(type.addressing == AddressingClass::two_byte ? 2 : 1, chip.address_bytes);
        EXPECT_EQ(static_cast<std::size_t>(type.page_size), chip.page);
        EXPECT_EQ(chips::chip_type_named(chip.name), t);

        const i2c::EepromGeometry g = i2c::EepromGeometry::of(t);
        EXPECT_EQ(g.size, chip.size);
        EXPECT_EQ(g.address_bytes, chip.address_bytes);
        EXPECT_EQ(g.block_bits, chip.block_bits);
        EXPECT_EQ(g.page, chip.page);

        sim::ChipModel model(t, {});
        EXPECT_EQ(model.size(), chip.size);
        EXPECT_EQ(model.page(), chip.page);
        EXPECT_EQ(model.write_cycle(), chip.write_cycle);

        // One block per 256 bytes of a one-byte type, per 64 KB of a larger one.
        const std::size_t block_size = chip.address_bytes == 1 ? wire::block_size : wire::wide_block_size;
        const std::size_t blocks = (chip.size + block_size - 1) / block_size;
        EXPECT_EQ(blocks, std::size_t{1} << chip.block_bits);
        for (unsigned block = 0; block < blocks; ++block) {
            const std::uint8_t select = program_select(type, block);
            ASSERT_TRUE(model.start(select, Instant{})) << "block " << block;
            for (int i = 0; i < chip.address_bytes; ++i) ASSERT_TRUE(model.write(0x00));
            ASSERT_TRUE(model.start(static_cast<std::uint8_t>(select | 1), Instant{}));
            EXPECT_EQ(model.pointer(), block * block_size) << "block " << block;
            // The adapters' geometry puts the block's first cell behind the same select.
            EXPECT_EQ(g.bus_address(static_cast<std::uint32_t>(block * block_size)), select >> 1) << "block " << block;
            model.stop(Instant{});
        }
    }
}

// The menu's keys are the catalogue's: each digit selects the type its dialog entry names,
// and the types past 24C256 have none.
TEST(ChipTableAgreement, EachKeySelectsTheTypeItsDialogEntryNames) {
    for (char key = '0'; key <= '9'; ++key) {
        const auto type = device_type_of_key(key);
        ASSERT_TRUE(type.has_value()) << key;
        const DeviceTypeInfo& info = device_type_info(*type);
        EXPECT_EQ(info.dialog_entry.substr(0, 3 + info.name.size()), std::string{key} + ". " + std::string(info.name));
    }
    EXPECT_EQ(device_type_of_key('0'), DeviceType::c24c256);
    for (const chips::ChipType t : {DeviceType::c24c512, DeviceType::c24cm01, DeviceType::c24cm02}) {
        EXPECT_EQ(chips::chip(t).key, 0);
        EXPECT_TRUE(device_type_info(t).dialog_entry.empty());
    }
}

}  // namespace
}  // namespace cobaltine
