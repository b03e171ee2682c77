#include "services/pc_palette.hpp"

#include <gtest/gtest.h>

namespace cobaltine {
namespace {

TEST(PcPalette, PcColoursBecomeAnsiColours) {
    struct Case {
        int pc;
        TerminalColour with16, with8;
    };
    const Case cases[] = {
        {0, {0, false}, {0, false}},   // black
        {1, {4, false}, {4, false}},   // blue
        {4, {1, false}, {1, false}},   // red
        {6, {3, false}, {3, false}},   // brown
        {7, {7, false}, {7, false}},   // light grey
        {8, {8, false}, {0, true}},    // dark grey
        {9, {12, false}, {4, true}},   // light blue
        {12, {9, false}, {1, true}},   // light red
        {14, {11, false}, {3, true}},  // yellow
        {15, {15, false}, {7, true}},  // white
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal_colour(c.pc, 256), c.with16) << "PC colour " << c.pc;
        EXPECT_EQ(terminal_colour(c.pc, 8), c.with8) << "PC colour " << c.pc;
    }
}

TEST(PcPalette, AttributeTakenApart) {
    EXPECT_EQ(attribute_foreground(0x8C), 12);  // the menu's blinking light red
    EXPECT_EQ(attribute_background(0x8C), 0);
    EXPECT_TRUE(attribute_blinks(0x8C));
    EXPECT_EQ(attribute_foreground(0x07), 7);
    EXPECT_FALSE(attribute_blinks(0x07));
    EXPECT_EQ(attribute_background(0x70), 7);
}

}  // namespace
}  // namespace cobaltine
