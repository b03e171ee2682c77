// The VM's MCP2221A against the datasheet's reports: what the kernel's driver relies on
// when it runs in the VM tier, checked here without a VM.
#include "mcp2221_model.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace cobaltine::vm {
namespace {

using box::ChipModel;
using box::ChipType;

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

TEST(Mcp2221Model, WritesAPageCarriedInTwoReports) {
    Bridge b;
    std::vector<std::uint8_t> first{0x01, 0x40};  // word address 0140h, then 64 bytes
    std::vector<std::uint8_t> page(64);
    std::iota(page.begin(), page.end(), std::uint8_t{0x80});
    first.insert(first.end(), page.begin(), page.begin() + 58);
    EXPECT_EQ(b.model.answer(report({0x90, 66, 0, 0xA0}, first))[1], 0x00);
    EXPECT_EQ(b.chip.contents()[0x140], 0x00);  // nothing until the transfer's last byte
    const std::vector<std::uint8_t> rest(page.begin() + 58, page.end());
    EXPECT_EQ(b.model.answer(report({0x90, 66, 0, 0xA0}, rest))[1], 0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(b.chip.contents().begin() + 0x140, b.chip.contents().begin() + 0x180), page);
    const Report status = b.model.answer(report({0x10}));
    EXPECT_EQ(status[8], 0x00);
    EXPECT_EQ(status[9] | (status[10] << 8), 66);
    EXPECT_EQ(status[11] | (status[12] << 8), 66);
}

TEST(Mcp2221Model, ReadsAfterARepeatedStartInSixtyBytePieces) {
    Bridge b;
    std::vector<std::uint8_t> image(32768);
    std::iota(image.begin(), image.end(), std::uint8_t{0});
    b.chip = ChipModel(ChipType::c24c256, image);
    EXPECT_EQ(b.model.answer(report({0x94, 2, 0, 0xA0}, {0x12, 0x34}))[1], 0x00);
    EXPECT_EQ(b.model.answer(report({0x93, 100, 0, 0xA1}))[1], 0x00);
    std::vector<std::uint8_t> got;
    for (std::size_t expected : {60u, 40u}) {
        const Report piece = b.model.answer(report({0x40}));
        EXPECT_EQ(piece[1], 0x00);
        ASSERT_EQ(piece[3], expected);
        got.insert(got.end(), piece.begin() + 4, piece.begin() + 4 + static_cast<std::ptrdiff_t>(expected));
    }
    EXPECT_EQ(got, std::vector<std::uint8_t>(image.begin() + 0x1234, image.begin() + 0x1234 + 100));
    const Report nothing_left = b.model.answer(report({0x40}));
    EXPECT_EQ(nothing_left[1], 0x41);
    EXPECT_EQ(nothing_left[3], 127);
}

TEST(Mcp2221Model, TellsANotAcknowledgedSelectInTheEngineState) {
    struct Case {
        const char* what;
        bool chip_fitted;
        bool busy;  // just written: in its write cycle
    };
    for (const Case c : {Case{"no chip", false, false}, Case{"busy chip", true, true}}) {
        SCOPED_TRACE(c.what);
        Bridge b;
        if (!c.chip_fitted) b.model.fit(nullptr);
        if (c.busy) b.model.answer(report({0x90, 3, 0, 0xA0}, {0x00, 0x00, 0x55}));
        EXPECT_EQ(b.model.answer(report({0x91, 1, 0, 0xA1}))[1], 0x00);  // taken; the bus tells later
        const Report data = b.model.answer(report({0x40}));
        EXPECT_EQ(data[1], 0x00);
        EXPECT_EQ(data[2], 0x25);
        EXPECT_EQ(b.model.answer(report({0x10}))[8], 0x25);
        const Report cancel = b.model.answer(report({0x10, 0x00, 0x10}));
        EXPECT_EQ(cancel[2], 0x10);  // marked for cancellation
        EXPECT_EQ(b.model.answer(report({0x10}))[8], 0x00);
        if (c.busy) {
            b.let_write_cycle_end();
            b.model.answer(report({0x91, 1, 0, 0xA1}));
            const Report after = b.model.answer(report({0x40}));
            EXPECT_EQ(after[2], 0x55);
            EXPECT_EQ(after[3], 1);
        }
    }
}

TEST(Mcp2221Model, WriteToAMissingChipLeavesTheNackState) {
    Bridge b;
    b.model.fit(nullptr);
    EXPECT_EQ(b.model.answer(report({0x90, 3, 0, 0xA0}, {0x00, 0x00, 0x55}))[1], 0x00);
    EXPECT_EQ(b.model.answer(report({0x10}))[8], 0x25);
}

}  // namespace
}  // namespace cobaltine::vm
