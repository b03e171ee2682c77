#include "sim/chip_model.hpp"
#include "services/failure.hpp"
#include "support/chip_types.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace cobaltine::sim {
namespace {

using std::chrono::microseconds;

// The select byte (write) and the word address bytes, on I2C order, for a chip address.
std::uint8_t select_for(ChipType type, std::uint32_t address) {
    const ChipGeometry& g = geometry(type);
    const std::uint32_t block = (address >> (8 * g.address_bytes)) & ((1u << g.block_bits) - 1);
    return static_cast<std::uint8_t>(0xA0 | (block << 1));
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
        SelectBits select_bits;
        std::set<int> selects;
    };
    const std::set<int> all_eight{0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAA, 0xAC, 0xAE};
    constexpr auto pins = SelectBits::pins;
    constexpr auto ignored = SelectBits::ignored;
    const Row rows[] = {
        {ChipType::c24c00, pins, all_eight},  // no chip-address inputs at all
        {ChipType::c24c01, pins, {0xA0}},
        {ChipType::c24c02, pins, {0xA0}},
        {ChipType::c24c04, pins, {0xA0, 0xA2}},
        {ChipType::c24c08, pins, {0xA0, 0xA2, 0xA4, 0xA6}},
        {ChipType::c24c16, pins, all_eight},
        {ChipType::c24c32, pins, {0xA0}},
        {ChipType::c24c64, pins, {0xA0}},
        {ChipType::c24c128, pins, {0xA0}},
        {ChipType::c24c256, pins, {0xA0}},
        // Parts that take no notice of the chip-address bits (as the 24LC01B to 24LC08B).
        {ChipType::c24c00, ignored, all_eight},
        {ChipType::c24c01, ignored, all_eight},
        {ChipType::c24c02, ignored, all_eight},
        {ChipType::c24c04, ignored, all_eight},
        {ChipType::c24c08, ignored, all_eight},
        {ChipType::c24c16, ignored, all_eight},
        {ChipType::c24c32, ignored, {0xA0}},  // two-byte parts always compare their pins
        {ChipType::c24c256, ignored, {0xA0}},
    };
    for (const Row& row : rows) {
        ChipModel chip(row.type, {}, std::nullopt, ChipVariant{.select_bits = row.select_bits, .page = std::nullopt});
        std::set<int> acknowledged;
        for (int select = 0; select < 256; ++select) {
            const bool ack = chip.start(static_cast<std::uint8_t>(select), Instant{});
            chip.stop(Instant{});
            if (ack) acknowledged.insert(select & 0xFE);
            EXPECT_EQ(ack, chip.decodes(static_cast<std::uint8_t>(select)));
        }
        EXPECT_EQ(acknowledged, row.selects)
            << geometry(row.type).name << (row.select_bits == ignored ? " ignored" : "");
    }
}

TEST(ChipModel, EveryTypeAddressesItsLastCellAndWrapsToTheFirst) {
    for (const ChipType type : testing::every_chip_type) {
        const std::uint32_t last = static_cast<std::uint32_t>(geometry(type).size - 1);
        ChipModel chip(type, {});
        write_byte(chip, 0, 0x11, Instant{});
        write_byte(chip, last, 0x22, later);
        EXPECT_EQ(chip.contents()[last], 0x22) << geometry(type).name;
        // A sequential read runs over the end back to address 0.
        EXPECT_EQ(read_bytes(chip, last, 2, 2 * later), (std::vector<std::uint8_t>{0x22, 0x11})) << geometry(type).name;
    }
}

// Each type as its datasheets give it: the page one write latches and the longest write
// cycle. Every operation below runs on every row.
struct TypeRow {
    ChipType type;
    ChipVariant variant;
    std::size_t page;
    Duration write_cycle;
};

const TypeRow type_rows[] = {
    {ChipType::c24c00, {}, 1, std::chrono::milliseconds(4)},  // no page write
    {ChipType::c24c01, {}, 8, write_cycle_time},
    {ChipType::c24c01, {.page = 16}, 16, write_cycle_time},  // some makers' parts
    {ChipType::c24c02, {}, 8, write_cycle_time},
    {ChipType::c24c02, {.page = 16}, 16, write_cycle_time},
    {ChipType::c24c04, {}, 16, write_cycle_time},
    {ChipType::c24c08, {}, 16, write_cycle_time},
    {ChipType::c24c16, {}, 16, write_cycle_time},
    {ChipType::c24c32, {}, 32, write_cycle_time},
    {ChipType::c24c64, {}, 32, write_cycle_time},
    {ChipType::c24c128, {}, 64, write_cycle_time},
    {ChipType::c24c256, {}, 64, write_cycle_time},
};

std::string row_name(const TypeRow& row) {
    return std::string(geometry(row.type).name) + " page " + std::to_string(row.page);
}

// Writes the bytes in one transaction from address on, with its STOP at `at`.
void write_bytes(ChipModel& chip, std::uint32_t address, const std::vector<std::uint8_t>& values, Instant at) {
    ASSERT_TRUE(chip.start(select_for(chip.type(), address), at));
    send_word_address(chip, address);
    for (const std::uint8_t v : values) ASSERT_TRUE(chip.write(v));  // bytes past the page too
    chip.stop(at);
}

TEST(ChipModel, AWriteLatchesOnePageAndWrapsInsideIt) {
    for (const TypeRow& row : type_rows) {
        ChipModel chip(row.type, {}, std::nullopt, row.variant);
        ASSERT_EQ(chip.page(), row.page) << row_name(row);
        // Two bytes below the end of the chip's last page, page + 2 bytes: they wrap to the
        // page's start and the last two overwrite the first two.
        const auto size = static_cast<std::uint32_t>(chip.size());
        const auto page = static_cast<std::uint32_t>(row.page);
        const std::uint32_t base = size - page;
        const std::uint32_t start = row.page == 1 ? size - 1 : size - 2;
        std::vector<std::uint8_t> values;
        for (std::uint32_t i = 0; i < page + 2; ++i) values.push_back(static_cast<std::uint8_t>(0x10 + i));
        write_bytes(chip, start, values, Instant{});

        std::vector<std::uint8_t> expected(chip.size(), 0xFF);
        for (std::uint32_t i = 0; i < values.size(); ++i) expected[base + (start - base + i) % page] = values[i];
        EXPECT_EQ(chip.contents(), expected) << row_name(row);
        // The 24C00 keeps the last byte only.
        if (row.page == 1) {
            EXPECT_EQ(chip.contents()[start], values.back()) << row_name(row);
        }
    }
}

TEST(ChipModel, ThePointerAfterAWriteStaysInsideThePage) {
    for (const TypeRow& row : type_rows) {
        ChipModel chip(row.type, {}, std::nullopt, row.variant);
        const auto page = static_cast<std::uint32_t>(row.page);
        const std::uint32_t last_of_first_page = page - 1;
        write_bytes(chip, last_of_first_page, {0x5A}, Instant{});
        // The next cell in the page is the page's start; the 24C00 stays on the cell written.
        const std::uint32_t expected = row.page == 1 ? last_of_first_page : 0;
        EXPECT_EQ(chip.pointer(), expected) << row_name(row);
        ASSERT_TRUE(chip.start(static_cast<std::uint8_t>(select_for(row.type, 0) | 1), later));
        EXPECT_EQ(chip.read(Acknowledge::last), chip.contents()[expected]) << row_name(row);
    }
}

TEST(ChipModel, OneWriteCycleAtStopOfTheTypesLength) {
    for (const TypeRow& row : type_rows) {
        ChipModel chip(row.type, {}, std::nullopt, row.variant);
        EXPECT_EQ(chip.write_cycle(), row.write_cycle) << row_name(row);
        const Instant stop{microseconds(700)};
        write_bytes(chip, 0, std::vector<std::uint8_t>(row.page, 0x00), stop);
        EXPECT_TRUE(chip.busy(stop + row.write_cycle - microseconds(1))) << row_name(row);
        EXPECT_FALSE(chip.busy(stop + row.write_cycle)) << row_name(row);
        // Nothing is written before the STOP: a dropped transaction changes no cell.
        ASSERT_TRUE(chip.start(0xA0, later));
        send_word_address(chip, 0);
        chip.write(0x77);
        chip.start(0xA1, later);
        chip.stop(later);
        EXPECT_EQ(chip.contents()[0], 0x00) << row_name(row);
        EXPECT_FALSE(chip.busy(later)) << row_name(row);
    }
}

TEST(ChipModel, VariantsOnlyWhereMakersOfferThem) {
    EXPECT_THROW(ChipModel(ChipType::c24c04, {}, std::nullopt, ChipVariant{.page = 32}), Failure);
    EXPECT_THROW(ChipModel(ChipType::c24c02, {}, std::nullopt, ChipVariant{.page = 32}), Failure);
    EXPECT_EQ(page_size(ChipType::c24c64, ChipVariant{.page = 32}), 32u);  // its own page is fine
    EXPECT_EQ(page_size(ChipType::c24c64, ChipVariant{.page = 16}), std::nullopt);
}

TEST(ChipModel, SequentialReadRollsOverAndTheMastersNotAcknowledgeEndsIt) {
    ChipModel chip(ChipType::c24c16, {});
    write_byte(chip, 0x7FF, 0x22, Instant{});
    write_byte(chip, 0x000, 0x11, later);
    ASSERT_TRUE(chip.start(0xAE, 2 * later));
    chip.write(0xFE);
    ASSERT_TRUE(chip.start(0xAF, 2 * later));
    EXPECT_EQ(chip.read(Acknowledge::more), 0xFF);
    EXPECT_EQ(chip.read(Acknowledge::more), 0x22);
    EXPECT_EQ(chip.read(Acknowledge::last), 0x11);  // from the last cell on to the first
    EXPECT_EQ(chip.read(Acknowledge::more), 0xFF);  // released: the idle bus
    EXPECT_FALSE(chip.write(0x00));
    chip.stop(2 * later);
    EXPECT_EQ(chip.pointer(), 1u);
    // A current-address read goes on where the last one ended.
    ASSERT_TRUE(chip.start(0xA1, 3 * later));
    EXPECT_EQ(chip.pointer(), 1u);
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
    // A current-address read with another block's select reads in that block (the pointer
    // stayed in the written page: 7F0h).
    ASSERT_TRUE(chip.start(0xA3, later));
    EXPECT_EQ(chip.pointer(), 0x1F0u);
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

// The makers' variants of the WP pin, the write cycle and the clock.
TEST(ChipModel, VariantsOfTheWpPinTheWriteCycleAndTheClock) {
    for (const ProtectedData data : {ProtectedData::acknowledged, ProtectedData::refused}) {
        ChipVariant wp;
        wp.write_protected = true;
        wp.protected_data = data;
        ChipModel chip(ChipType::c24c02, std::vector<std::uint8_t>(256, 0x11), std::nullopt, wp);
        ASSERT_TRUE(chip.start(0xA0, Instant{}));
        EXPECT_TRUE(chip.write(0x10)) << "the word address is taken either way";
        EXPECT_EQ(chip.write(0x99), data == ProtectedData::acknowledged);
        chip.stop(Instant{});
        EXPECT_FALSE(chip.busy(Instant{}));
        EXPECT_EQ(chip.contents()[0x10], 0x11);
    }

    ChipVariant slow;
    slow.write_cycle = std::chrono::milliseconds(10);
    ChipModel chip(ChipType::c24c02, {}, std::nullopt, slow);
    ASSERT_TRUE(chip.start(0xA0, Instant{}));
    chip.write(0x00);
    chip.write(0x42);
    chip.stop(Instant{});
    EXPECT_TRUE(chip.busy(Instant{} + std::chrono::microseconds(9999)));
    EXPECT_FALSE(chip.busy(Instant{} + std::chrono::milliseconds(10)));

    // Rated for 400 kHz: read at 400 kHz every byte is right, at 750 kHz now and then one is not.
    ChipVariant rated;
    rated.max_khz = 400;
    const std::vector<std::uint8_t> contents(256, 0x5A);
    for (const auto& [bit, wrong] :
         {std::pair{std::chrono::nanoseconds(2500), false}, std::pair{std::chrono::nanoseconds(1333), true}}) {
        ChipModel fast(ChipType::c24c02, contents, std::nullopt, rated);
        int flipped = 0;
        for (int round = 0; round < 4; ++round) {
            ASSERT_TRUE(fast.start(0xA1, Instant{}));
            for (int i = 0; i < 256; ++i) flipped += fast.read(Acknowledge::more, bit) != 0x5A ? 1 : 0;
            fast.stop(Instant{});
        }
        EXPECT_EQ(flipped > 0, wrong) << flipped;
        EXPECT_LT(flipped, 64) << "now and then, not always";
    }
}

}  // namespace
}  // namespace cobaltine::sim
