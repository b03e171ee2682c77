#include "box/core/chip_model.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace cobaltine::box {
namespace {

using std::chrono::microseconds;

constexpr ChipType all_types[] = {ChipType::c24c00, ChipType::c24c01,  ChipType::c24c02, ChipType::c24c04,
                                  ChipType::c24c08, ChipType::c24c16,  ChipType::c24c32, ChipType::c24c64,
                                  ChipType::c24c128, ChipType::c24c256};

// The select byte (write) and the word address bytes, on I2C order, for a chip address.
std::uint8_t select_for(ChipType type, std::uint32_t address) {
    const ChipGeometry& g = geometry(type);
    if (g.address_bytes == 2) return 0xA0;
    return static_cast<std::uint8_t>(0xA0 | (((address >> 8) & ((1u << g.block_bits) - 1)) << 1));
}

void send_word_address(ChipModel& chip, std::uint32_t address) {
    if (geometry(chip.type()).address_bytes == 2) {
        ASSERT_TRUE(chip.write(static_cast<std::uint8_t>(address >> 8)));
    }
    ASSERT_TRUE(chip.write(static_cast<std::uint8_t>(address)));
}

void write_byte(ChipModel& chip, std::uint32_t address, std::uint8_t value, Instant at) {
    ASSERT_TRUE(chip.start(select_for(chip.type(), address), at));
    send_word_address(chip, address);
    ASSERT_TRUE(chip.write(value));
    chip.stop(at);
}

std::vector<std::uint8_t> read_bytes(ChipModel& chip, std::uint32_t address, std::size_t count, Instant at) {
    const std::uint8_t select = select_for(chip.type(), address);
    EXPECT_TRUE(chip.start(select, at));
    send_word_address(chip, address);
    EXPECT_TRUE(chip.start(static_cast<std::uint8_t>(select | 1), at));
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(chip.read());
    chip.stop(at);
    return out;
}

const Instant later{std::chrono::seconds(1)};

TEST(ChipModel, AcknowledgesExactlyItsOwnSelects) {
    struct Row {
        ChipType type;
        std::set<int> selects;
    };
    const Row rows[] = {
        {ChipType::c24c00, {0xA0}},
        {ChipType::c24c01, {0xA0}},
        {ChipType::c24c02, {0xA0}},
        {ChipType::c24c04, {0xA0, 0xA2}},
        {ChipType::c24c08, {0xA0, 0xA2, 0xA4, 0xA6}},
        {ChipType::c24c16, {0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAA, 0xAC, 0xAE}},
        {ChipType::c24c32, {0xA0}},
        {ChipType::c24c64, {0xA0}},
        {ChipType::c24c128, {0xA0}},
        {ChipType::c24c256, {0xA0}},
    };
    for (const Row& row : rows) {
        ChipModel chip(row.type, {});
        std::set<int> acknowledged;
        for (int select = 0; select < 256; ++select) {
            const bool ack = chip.start(static_cast<std::uint8_t>(select), Instant{});
            chip.stop(Instant{});
            if (ack) acknowledged.insert(select & 0xFE);
            EXPECT_EQ(ack, chip.decodes(static_cast<std::uint8_t>(select)));
        }
        EXPECT_EQ(acknowledged, row.selects) << geometry(row.type).name;
    }
}

TEST(ChipModel, EveryTypeAddressesItsLastCellAndWrapsToTheFirst) {
    for (const ChipType type : all_types) {
        const std::uint32_t last = static_cast<std::uint32_t>(geometry(type).size - 1);
        ChipModel chip(type, {});
        write_byte(chip, 0, 0x11, Instant{});
        write_byte(chip, last, 0x22, later);
        EXPECT_EQ(chip.contents()[last], 0x22) << geometry(type).name;
        // A sequential read runs over the end back to address 0.
        EXPECT_EQ(read_bytes(chip, last, 2, 2 * later), (std::vector<std::uint8_t>{0x22, 0x11}))
            << geometry(type).name;
        // A multi-byte write does the same, with no page boundary in between.
        ASSERT_TRUE(chip.start(select_for(type, last), 3 * later));
        send_word_address(chip, last);
        chip.write(0x33);
        chip.write(0x44);
        chip.stop(3 * later);
        EXPECT_EQ(chip.contents()[last], 0x33) << geometry(type).name;
        EXPECT_EQ(chip.contents()[0], 0x44) << geometry(type).name;
    }
}

TEST(ChipModel, WordAddressBitsBeyondTheChipAreIgnored) {
    struct Row {
        ChipType type;
        std::vector<std::uint8_t> word_address;  // as on I2C
        std::uint32_t cell;
    };
    const Row rows[] = {
        {ChipType::c24c00, {0x1F}, 0x0F},
        {ChipType::c24c01, {0xFF}, 0x7F},
        {ChipType::c24c32, {0xFF, 0xFE}, 0xFFE},
        {ChipType::c24c256, {0x80, 0x01}, 0x0001},
    };
    for (const Row& row : rows) {
        ChipModel chip(row.type, {});
        ASSERT_TRUE(chip.start(0xA0, Instant{}));
        for (const std::uint8_t b : row.word_address) ASSERT_TRUE(chip.write(b));
        chip.write(0x5A);
        chip.stop(Instant{});
        EXPECT_EQ(chip.contents()[row.cell], 0x5A) << geometry(row.type).name;
    }
}

TEST(ChipModel, BlockBitsOfTheSelectAreTheUpperAddressBits) {
    ChipModel chip(ChipType::c24c16, {});
    ASSERT_TRUE(chip.start(0xAE, Instant{}));
    chip.write(0xFF);
    chip.write(0x7E);
    chip.stop(Instant{});
    EXPECT_EQ(chip.contents()[0x7FF], 0x7E);
    // A current-address read with another block's select reads in that block.
    ASSERT_TRUE(chip.start(0xA3, later));
    EXPECT_EQ(chip.pointer(), 0x100u);
}

TEST(ChipModel, NothingIsAcknowledgedDuringTheWriteCycle) {
    ChipModel chip(ChipType::c24c02, {});
    const Instant stop{microseconds(1000)};
    write_byte(chip, 5, 0x42, stop);
    EXPECT_FALSE(chip.start(0xA0, stop + write_cycle_time - microseconds(1)));
    EXPECT_FALSE(chip.write(0x00));  // not addressed: no acknowledge
    EXPECT_EQ(chip.read(), 0xFF);    // the idle bus
    EXPECT_TRUE(chip.start(0xA0, stop + write_cycle_time));
    chip.stop(stop + write_cycle_time);  // no data: no new write cycle
    EXPECT_FALSE(chip.busy(stop + write_cycle_time));
}

TEST(ChipModel, RepeatedStartDropsLatchedDataAndStuckCellsKeepTheirValue) {
    ChipModel chip(ChipType::c24c02, {});
    chip.stick(9, 0x3C);
    ASSERT_TRUE(chip.start(0xA0, Instant{}));
    chip.write(0x08);
    chip.write(0x99);
    ASSERT_TRUE(chip.start(0xA1, Instant{}));  // random read: the 99h is not written
    EXPECT_EQ(chip.read(), 0xFF);
    EXPECT_EQ(chip.read(), 0x3C);
    chip.stop(Instant{});
    EXPECT_FALSE(chip.busy(Instant{}));
    write_byte(chip, 9, 0x00, later);
    EXPECT_EQ(read_bytes(chip, 9, 1, 2 * later), std::vector<std::uint8_t>{0x3C});
}

}  // namespace
}  // namespace cobaltine::box
