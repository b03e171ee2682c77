// The VM's MCP2221A against the datasheet's reports: what the kernel's driver relies on
// when it runs in the VM tier, checked here without a VM.
#include "mcp2221_model.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace cobaltine::vm {
namespace {

using sim::ChipModel;
using sim::ChipType;

Report report(std::initializer_list<std::uint8_t> head, const std::vector<std::uint8_t>& data = {}) {
    Report r{};
    std::copy(head.begin(), head.end(), r.begin());
    std::copy(data.begin(), data.end(), r.begin() + 4);
    return r;
}

struct Bridge {
    VirtualClock clock;
    ChipModel chip{ChipType::c24c256, std::vector<std::uint8_t>(32768, 0x00)};
    Mcp2221Model model{&chip, clock};
    void let_write_cycle_end() { clock.advance(chip.write_cycle()); }
};

TEST(Mcp2221Model, AnswersStatusCancelAndSpeed) {
    Bridge b;
    const Report idle_cancel = b.model.answer(report({0x10, 0x00, 0x10, 0x20, 0x3B}));
    EXPECT_EQ(idle_cancel[0], 0x10);
    EXPECT_EQ(idle_cancel[1], 0x00);
    EXPECT_EQ(idle_cancel[2], 0x11);  // already idle
    EXPECT_EQ(idle_cancel[3], 0x20);  // the new speed taken
    EXPECT_EQ(idle_cancel[4], 0x3B);
    EXPECT_EQ(b.model.answer(report({0x10}))[14], 0x3B);
    EXPECT_EQ(b.model.answer(report({0x10}))[8], 0x00);
}

TEST(Mcp2221Model, WritesAPageCarriedInTwoReportsOnceTheEngineIsFree) {
    Bridge b;
    std::vector<std::uint8_t> first{0x01, 0x40};  // word address 0140h, then 64 bytes
    std::vector<std::uint8_t> page(64);
    std::iota(page.begin(), page.end(), std::uint8_t{0x80});
    first.insert(first.end(), page.begin(), page.begin() + 58);
    EXPECT_EQ(b.model.answer(report({0x90, 66, 0, 0xA0}, first))[1], 0x00);
    // 61 bytes at 100 kHz take 5.5 ms; the next report comes a USB round trip later.
    const Report too_soon = b.model.answer(report({0x90, 66, 0, 0xA0}, {0xEE}));
    EXPECT_EQ(too_soon[1], 0x01);  // busy: the report is dropped
    EXPECT_EQ(too_soon[2], 0x41);  // still sending
    EXPECT_EQ(b.model.answer(report({0x10}))[8], 0x41);
    b.clock.advance(std::chrono::milliseconds(4));
    EXPECT_EQ(b.model.answer(report({0x10}))[8], 0x43);  // waiting for the rest
    EXPECT_EQ(b.chip.contents()[0x140], 0x00);           // nothing until the transfer's STOP
    const std::vector<std::uint8_t> rest(page.begin() + 58, page.end());
    EXPECT_EQ(b.model.answer(report({0x90, 66, 0, 0xA0}, rest))[1], 0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(b.chip.contents().begin() + 0x140, b.chip.contents().begin() + 0x180), page);
    const Report status = b.model.answer(report({0x10}));
    EXPECT_EQ(status[8], 0x00);
    EXPECT_EQ(status[9] | (status[10] << 8), 66);
    EXPECT_EQ(status[11] | (status[12] << 8), 66);
}

TEST(Mcp2221Model, EveryPieceOfALongReadButTheLastSaysMoreToCome) {
    Bridge b;
    std::vector<std::uint8_t> image(32768);
    std::iota(image.begin(), image.end(), std::uint8_t{0});
    b.chip = ChipModel(ChipType::c24c256, image);
    struct Piece {
        std::size_t count;
        std::uint8_t state;
    };
    const std::pair<std::size_t, std::vector<Piece>> cases[] = {
        {60, {{60, 0x55}}},
        {61, {{60, 0x54}, {1, 0x55}}},
        {200, {{60, 0x54}, {60, 0x54}, {60, 0x54}, {20, 0x55}}},
    };
    for (const auto& [length, pieces] : cases) {
        SCOPED_TRACE(length);
        EXPECT_EQ(b.model.answer(report({0x94, 2, 0, 0xA0}, {0x12, 0x34}))[1], 0x00);
        EXPECT_EQ(b.model.answer(report({0x93, static_cast<std::uint8_t>(length), 0, 0xA1}))[1], 0x00);
        std::vector<std::uint8_t> got;
        for (const Piece& expected : pieces) {
            const Report piece = b.model.answer(report({0x40}));
            EXPECT_EQ(piece[1], 0x00);
            EXPECT_EQ(piece[2], expected.state);
            ASSERT_EQ(piece[3], expected.count);
            got.insert(got.end(), piece.begin() + 4, piece.begin() + 4 + static_cast<std::ptrdiff_t>(expected.count));
        }
        EXPECT_EQ(got, std::vector<std::uint8_t>(image.begin() + 0x1234, image.begin() + 0x1234 + length));
        const Report nothing_left = b.model.answer(report({0x40}));
        EXPECT_EQ(nothing_left[1], 0x41);
        EXPECT_EQ(nothing_left[3], 127);
    }
}

// A select nobody takes ends the transfer: the state says so until the next command starts.
TEST(Mcp2221Model, ANotAcknowledgedSelectEndsTheTransfer) {
    struct Case {
        const char* what;
        bool chip_fitted;
        bool busy;  // just written: in its write cycle
        bool read;  // the select of a read, else of a write
    };
    for (const Case c : {Case{"no chip, read", false, false, true}, Case{"busy chip, read", true, true, true},
                         Case{"no chip, write", false, false, false}}) {
        SCOPED_TRACE(c.what);
        Bridge b;
        if (!c.chip_fitted) b.model.fit(nullptr);
        if (c.busy) b.model.answer(report({0x90, 3, 0, 0xA0}, {0x00, 0x00, 0x55}));
        if (c.read) {
            EXPECT_EQ(b.model.answer(report({0x91, 1, 0, 0xA1}))[1], 0x00);  // taken; the bus tells later
            const Report data = b.model.answer(report({0x40}));
            EXPECT_EQ(data[1], 0x00);
            EXPECT_EQ(data[2], 0x25);
            EXPECT_EQ(data[3], 127);
        } else {
            EXPECT_EQ(b.model.answer(report({0x90, 3, 0, 0xA0}, {0x00, 0x00, 0x55}))[1], 0x00);
        }
        const Report status = b.model.answer(report({0x10}));
        EXPECT_EQ(status[8], 0x25);
        EXPECT_EQ(status[20] & 0x40, 0x40);  // not acknowledged
        b.let_write_cycle_end();
        b.model.fit(&b.chip);
        b.model.answer(report({0x91, 1, 0, 0xA1}));
        const Report after = b.model.answer(report({0x40}));
        EXPECT_EQ(after[2], 0x55);
        EXPECT_EQ(after[3], 1);
        EXPECT_EQ(b.model.answer(report({0x10}))[20], 0x00);
    }
}

// A data byte refused (here the chip is gone between a long write's reports) leaves the
// message unfinished: every I2C command is "busy" and a new speed is not set until a cancel.
TEST(Mcp2221Model, ANotAcknowledgedDataByteStaysUntilACancel) {
    Bridge b;
    EXPECT_EQ(b.model.answer(report({0x90, 66, 0, 0xA0}, std::vector<std::uint8_t>(60, 0x11)))[1], 0x00);
    b.model.fit(nullptr);
    b.clock.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(b.model.answer(report({0x90, 66, 0, 0xA0}, std::vector<std::uint8_t>(6, 0x22)))[1], 0x00);
    const Report status = b.model.answer(report({0x10}));
    EXPECT_EQ(status[8], 0x41);
    EXPECT_EQ(status[20] & 0x40, 0x40);
    b.model.fit(&b.chip);
    b.clock.advance(std::chrono::milliseconds(10));
    for (const int command : {0x90, 0x91, 0x93, 0x94}) {
        const Report refused = b.model.answer(report({static_cast<std::uint8_t>(command), 1, 0, 0xA0}, {0x00}));
        EXPECT_EQ(refused[1], 0x01) << command;
        EXPECT_EQ(refused[2], 0x41) << command;
    }
    EXPECT_EQ(b.model.answer(report({0x10, 0x00, 0x00, 0x20, 0x1B}))[3], 0x21);  // speed not set
    EXPECT_EQ(b.model.answer(report({0x10, 0x00, 0x10}))[2], 0x10);              // marked for cancellation
    const Report freed = b.model.answer(report({0x10, 0x00, 0x00, 0x20, 0x1B}));
    EXPECT_EQ(freed[3], 0x20);
    EXPECT_EQ(freed[8], 0x00);
    EXPECT_EQ(freed[20], 0x00);
    EXPECT_EQ(b.model.answer(report({0x91, 1, 0, 0xA1}))[1], 0x00);
}

}  // namespace
}  // namespace cobaltine::vm
