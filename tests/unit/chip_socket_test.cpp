// socket=PATH: the chip in the socket is what the file says at each look, built from the
// box's chip options, its contents from image= as that file holds them then.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/box_options.hpp"
#include "sim/chip_socket.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::sim {
namespace {

TEST(ChipSocket, EachLookTakesWhatTheFileSaysThen) {
    const TempDir dir("cobaltine-socket");
    ChipSocket socket(
        parse_box_options("socket=" + dir.file("socket") + ",image=" + dir.file("chip.bin") + ",stuck=0x10:0x5A"),
        std::nullopt);
    EXPECT_EQ(socket.chip(), nullptr);  // no file yet: empty
    struct Step {
        const char* says;
        bool changed;
        std::optional<ChipType> chip;
    };
    const Step steps[] = {
        {"empty\n", false, std::nullopt},   {"24c02\n", true, ChipType::c24c02},
        {"24c02", false, ChipType::c24c02},  // the same chip: no change
        {"empty", true, std::nullopt},      {"24C16\n", true, ChipType::c24c16},
        {"24c99", true, std::nullopt},  // no type: empty
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.says);
        dir.write("chip.bin", std::string(16, '\x11') + std::string(16, '\x22'));
        dir.write("socket", step.says);
        EXPECT_EQ(socket.look(), step.changed);
        ASSERT_EQ(socket.chip() != nullptr, step.chip.has_value());
        if (!step.chip) continue;
        EXPECT_EQ(socket.chip()->type(), *step.chip);
        EXPECT_EQ(socket.chip()->contents()[0], 0x11);
        EXPECT_EQ(socket.chip()->contents()[16], 0x22);
        EXPECT_EQ(socket.chip()->contents()[40], 0xFF);  // the image padded
    }
}

// Without socket=, the chip of chip= is there from the start and stays.
TEST(ChipSocket, WithoutAFileTheChipOptionHolds) {
    ChipSocket socket(parse_box_options("chip=24c04"), std::nullopt);
    ASSERT_NE(socket.chip(), nullptr);
    EXPECT_EQ(socket.chip()->type(), ChipType::c24c04);
    EXPECT_FALSE(socket.look());
    EXPECT_EQ(ChipSocket(parse_box_options("chip=none"), std::nullopt).chip(), nullptr);
}

}  // namespace
}  // namespace cobaltine::sim
