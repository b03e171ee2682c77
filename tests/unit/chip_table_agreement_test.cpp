// The emulator's chip table and the program's device type table describe the same ten
// chips: a type the program offers is a chip the box can hold, of the same size, address
// class and blocks, and every block select the program sends finds its block.
#include <gtest/gtest.h>

#include <string_view>

#include "app/device_types.hpp"
#include "box/core/chip_model.hpp"
#include "link/protocol.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine {
namespace {

TEST(ChipTableAgreement, EveryDeviceTypeIsTheSameChipInTheEmulator) {
    for (const char key : std::string_view("0123456789")) {
        const auto device_type = device_type_of_key(key);
        ASSERT_TRUE(device_type.has_value()) << key;
        const DeviceTypeInfo& type = device_type_info(*device_type);
        const auto chip = box::chip_type_named(type.name);
        ASSERT_TRUE(chip.has_value()) << type.name;
        const box::ChipGeometry& g = box::geometry(*chip);
        EXPECT_EQ(g.name, type.name);
        EXPECT_EQ(g.size, static_cast<std::size_t>(type.end_address) + 1) << type.name;
        EXPECT_EQ(g.address_bytes, type.addressing == AddressingClass::two_byte ? 2 : 1) << type.name;

        // The program selects a block for each 256 bytes of a one-byte type, none otherwise.
        const int program_blocks = type.addressing == AddressingClass::one_byte ? (type.end_address + 256) / 256 : 1;
        EXPECT_EQ(program_blocks, 1 << g.block_bits) << type.name;
        box::ChipModel model(*chip, {});
        for (int block = 0; block < program_blocks; ++block) {
            const auto select = static_cast<std::uint8_t>(wire::block_select(static_cast<unsigned>(block)));
            ASSERT_TRUE(model.start(select, Instant{})) << type.name << " block " << block;
            ASSERT_TRUE(model.write(0x00));
            if (g.address_bytes == 2) {
                ASSERT_TRUE(model.write(0x00));
            }
            ASSERT_TRUE(model.start(static_cast<std::uint8_t>(select | 1), Instant{}));
            EXPECT_EQ(model.pointer(), static_cast<std::uint32_t>(block * 256)) << type.name << " block " << block;
            model.stop(Instant{});
        }
    }
}

// The command line's larger types too: the same chip, and each 64 KB block the program selects
// with "C" in wide mode finds its block.
TEST(ChipTableAgreement, EveryTypeOfTheCommandLineIsTheSameChipInTheEmulator) {
    for (const DeviceType device_type : device_types_by_size) {
        const DeviceTypeInfo& type = device_type_info(device_type);
        const auto chip = box::chip_type_named(type.name);
        ASSERT_TRUE(chip.has_value()) << type.name;
        const box::ChipGeometry& g = box::geometry(*chip);
        EXPECT_EQ(g.size, static_cast<std::size_t>(type.end_address) + 1) << type.name;
        EXPECT_EQ(g.address_bytes, type.addressing == AddressingClass::two_byte ? 2 : 1) << type.name;
        EXPECT_EQ(g.page, static_cast<std::size_t>(type.page_size)) << type.name;
        if (type.addressing != AddressingClass::two_byte) continue;
        box::ChipModel model(*chip, {});
        for (int block = 0; block <= wide_block_of(type.end_address); ++block) {
            const std::uint8_t select = wire::wide_select(wire::wide_block_select(static_cast<unsigned>(block)));
            ASSERT_TRUE(model.start(select, Instant{})) << type.name << " block " << block;
            ASSERT_TRUE(model.write(0x00));
            ASSERT_TRUE(model.write(0x00));
            ASSERT_TRUE(model.start(static_cast<std::uint8_t>(select | 1), Instant{}));
            EXPECT_EQ(model.pointer(), static_cast<std::uint32_t>(block) * wire::wide_block_size)
                << type.name << " block " << block;
            model.stop(Instant{});
        }
    }
}

}  // namespace
}  // namespace cobaltine
