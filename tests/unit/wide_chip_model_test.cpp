// The chips past 32 KB in the chip model, as their datasheets give them: the 24C512 with two
// address bytes and three address pins, the 24CM01 and 24CM02 with address bit 16 (and 17)
// in the select; and the WP pin tied high, which acknowledges writes and keeps the cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "sim/chip_model.hpp"

namespace cobaltine::sim {
namespace {

using std::chrono::milliseconds;

// The write select for a chip address of a two-byte type with block bits above 64 KB.
std::uint8_t select_of(std::uint32_t address) { return static_cast<std::uint8_t>(0xA0 | ((address >> 16) << 1)); }

void address(ChipModel& chip, std::uint32_t cell, Instant at) {
    ASSERT_TRUE(chip.start(select_of(cell), at));
    ASSERT_TRUE(chip.write(static_cast<std::uint8_t>(cell >> 8)));
    ASSERT_TRUE(chip.write(static_cast<std::uint8_t>(cell)));
}

void write_bytes(ChipModel& chip, std::uint32_t cell, const std::vector<std::uint8_t>& bytes, Instant at) {
    address(chip, cell, at);
    for (const std::uint8_t b : bytes) ASSERT_TRUE(chip.write(b));
    chip.stop(at);
}

std::vector<std::uint8_t> read_bytes(ChipModel& chip, std::uint32_t cell, std::size_t count, Instant at) {
    address(chip, cell, at);
    EXPECT_TRUE(chip.start(static_cast<std::uint8_t>(select_of(cell) | 1), at));
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(chip.read(i + 1 < count ? Acknowledge::more : Acknowledge::last));
    chip.stop(at);
    return out;
}

std::vector<std::uint8_t> numbered(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + (i >> 16) * 13 + 1) & 0xFF);
    return bytes;
}

struct WideRow {
    ChipType type;
    std::size_t size;
    std::size_t page;
    Duration write_cycle;
    std::set<int> selects;  // the write selects it acknowledges
};

const WideRow wide_rows[] = {
    {ChipType::c24c512, 65536, 128, milliseconds(5), {0xA0}},
    {ChipType::c24cm01, 131072, 256, milliseconds(5), {0xA0, 0xA2}},
    {ChipType::c24cm02, 262144, 256, milliseconds(10), {0xA0, 0xA2, 0xA4, 0xA6}},
};

TEST(WideChipModel, GeometryAndSelectsOfTheDatasheets) {
    for (const WideRow& row : wide_rows) {
        const ChipGeometry& g = geometry(row.type);
        SCOPED_TRACE(std::string(g.name));
        EXPECT_EQ(g.size, row.size);
        EXPECT_EQ(g.address_bytes, 2);
        EXPECT_EQ(g.page, row.page);
        EXPECT_EQ(g.write_cycle, row.write_cycle);
        for (const SelectBits bits : {SelectBits::pins, SelectBits::ignored}) {
            ChipModel chip(row.type, {}, std::nullopt, ChipVariant{bits, std::nullopt});
            std::set<int> acknowledged;
            for (int select = 0; select < 256; select += 2)
                if (chip.decodes(static_cast<std::uint8_t>(select))) acknowledged.insert(select);
            EXPECT_EQ(acknowledged, row.selects);
        }
    }
}

TEST(WideChipModel, TheSelectCarriesTheBitsAboveTheAddressBytesAndReadsRollOverAtTheEnd) {
    for (const WideRow& row : wide_rows) {
        SCOPED_TRACE(std::string(geometry(row.type).name));
        ChipModel chip(row.type, numbered(row.size));
        const auto last = static_cast<std::uint32_t>(row.size - 1);
        // Each 64 KB block reads its own cells, not those of the first.
        for (std::uint32_t cell = 0x1234; cell < row.size; cell += 0x10000)
            EXPECT_EQ(read_bytes(chip, cell, 1, Instant{})[0], numbered(row.size)[cell]) << cell;
        // From the last cell on to the first, across the select's bits.
        EXPECT_EQ(read_bytes(chip, last, 2, Instant{}),
                  (std::vector<std::uint8_t>{numbered(row.size)[last], numbered(row.size)[0]}));
        write_bytes(chip, last, {0x5A}, Instant{});
        EXPECT_EQ(chip.contents()[last], 0x5A);
        if (row.size > 0x10000) {
            EXPECT_EQ(chip.contents()[last & 0xFFFF], numbered(row.size)[last & 0xFFFF]);
        }
    }
}

TEST(WideChipModel, APageWriteWrapsInsideItsPage) {
    for (const WideRow& row : wide_rows) {
        SCOPED_TRACE(std::string(geometry(row.type).name));
        ChipModel chip(row.type, {});
        const auto page_start = static_cast<std::uint32_t>(row.size - row.page);
        const std::uint32_t near_end = page_start + static_cast<std::uint32_t>(row.page) - 2;
        write_bytes(chip, near_end, {1, 2, 3, 4}, Instant{});
        EXPECT_EQ(chip.contents()[near_end], 1);
        EXPECT_EQ(chip.contents()[near_end + 1], 2);
        EXPECT_EQ(chip.contents()[page_start], 3);  // wrapped, not into the next page
        EXPECT_EQ(chip.contents()[page_start + 1], 4);
        EXPECT_EQ(chip.contents()[page_start - 1], 0xFF);
    }
}

TEST(WideChipModel, WithWpHighWritesAreAcknowledgedAndChangeNothing) {
    for (const ChipType type : {ChipType::c24c02, ChipType::c24c16, ChipType::c24c256, ChipType::c24cm02}) {
        SCOPED_TRACE(std::string(geometry(type).name));
        ChipVariant wp;
        wp.write_protected = true;
        const std::vector<std::uint8_t> before(geometry(type).size, 0x33);
        ChipModel chip(type, before, std::nullopt, wp);
        ASSERT_TRUE(chip.start(0xA0, Instant{}));
        for (int i = 0; i < (geometry(type).address_bytes == 2 ? 2 : 1); ++i) ASSERT_TRUE(chip.write(0x00));
        EXPECT_TRUE(chip.write(0x5A));
        EXPECT_TRUE(chip.write(0x5B));
        chip.stop(Instant{});
        EXPECT_EQ(chip.contents(), before);
        // No write cycle began: the next select is acknowledged at once.
        EXPECT_FALSE(chip.busy(Instant{}));
        EXPECT_TRUE(chip.start(0xA1, Instant{}));
        EXPECT_EQ(chip.read(Acknowledge::last), 0x33);
    }
}

}  // namespace
}  // namespace cobaltine::sim
