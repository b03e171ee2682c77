// The "T" command: the dialog over the menu, the keys it takes, and the new type in the
// working state, on the wire and in the buffer file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/log_line.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

using namespace std::literals;

struct TypeCase {
    const char* name;
    std::string keys;  // typed while the dialog waits
    DeviceType type;
    int end_address;
    std::string type_line;  // what the box log shows for "T" and the mode byte
    const char* menu_name;
};

TEST(TypeSelect, ADigitSetsTheTypeTellsTheBoxAndRebuildsTheBuffer) {
    // Letters, Enter, Space, F1, an extended key whose scan code is a digit's code, and "Q".
    const std::string ignored_keys =
        "a\r \0;\0"
        "1Q"s;
    const TypeCase cases[] = {
        {"24C256", type_key(DeviceType::c24c256), DeviceType::c24c256, 32767, sent('T', 0x01).no_answer(), "24C256"},
        {"24C00", type_key(DeviceType::c24c00), DeviceType::c24c00, 15, sent('T', 0x00).no_answer(), "24C00"},
        {"24C32", type_key(DeviceType::c24c32), DeviceType::c24c32, 4095, sent('T', 0x01).no_answer(), "24C32"},
        {"24C16", type_key(DeviceType::c24c16), DeviceType::c24c16, 2047, sent('T', 0x00).no_answer(), "24C16"},
        {"the type already in use", type_key(DeviceType::c24c02), DeviceType::c24c02, 255, sent('T', 0x00).no_answer(),
         "24C02"},
        {"ignored keys first", ignored_keys + type_key(DeviceType::c24c128), DeviceType::c24c128, 16383,
         sent('T', 0x01).no_answer(), "24C128"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({.com1 = "timing=fast"});
        rig.set_buffer(std::string(100, 'x'));
        rig.start_up();
        rig.type_line("T");
        rig.type(c.keys);
        rig.menu_pass();

        EXPECT_EQ(rig.log_after_start_up(), (std::vector<std::string>{sent('N').answer('N'), c.type_line}));
        EXPECT_EQ(rig.session.state.device_type, c.type);
        EXPECT_EQ(rig.session.state.end_address(), c.end_address);
        EXPECT_EQ(rig.buffer(), std::string(static_cast<std::size_t>(c.end_address + 1), '\0'));
        EXPECT_EQ(rig.terminal.keys_left(), 0u);
        EXPECT_TRUE(rig.tones.tones.empty());  // no Beep and no key wait at the end

        rig.choose("");  // the next pass shows the new type
        EXPECT_EQ(rig.row(3), std::string(49, ' ') + "* Type: " + c.menu_name);
    }
}

TEST(TypeSelect, TheDialogCoversColumnsOneToFortyFourOfRowsThirteenToTwentyOne) {
    Rig rig({.com1 = "timing=fast"});
    rig.start_up();
    rig.type_line("T");
    rig.type("\x1b");
    rig.menu_pass();

    EXPECT_EQ(rig.picture(12, 21),
              "  B. Blank check\n"
              "  ┌────────────────────────────────────────┐     C. Select port (COM1)\n"
              "  │ Type select (ESC=Cancel) :             │\n"
              "  │ 1. 24C00 (16x8)      7. 24C32  (4Kx8)  │\n"
              "  │ 2. 24C01 (128x8)     8. 24C64  (8Kx8)  │\n"
              "  │ 3. 24C02 (256x8)     9. 24C128 (16Kx8) │\n"
              "  │ 4. 24C04 (512x8)     0. 24C256 (32Kx8) │\n"
              "  │ 5. 24C08 (1Kx8)                        │\n"
              "  │ 6. 24C16 (2Kx8)                        │\n"
              "  └────────────────────────────────────────┘\n");
}

TEST(TypeSelect, EscapeLeavesTypeBoxAndBufferAsTheyWere) {
    Rig rig({.com1 = "timing=fast"});
    rig.set_buffer("old buffer\x1A\x00"sv);
    rig.start_up();
    rig.type_line("T");
    rig.type("x\x1b");
    rig.menu_pass();

    EXPECT_EQ(rig.log_after_start_up(), std::vector<std::string>{sent('N').answer('N')});
    EXPECT_EQ(rig.session.state.device_type, DeviceType::c24c02);
    EXPECT_EQ(rig.session.state.end_address(), 255);
    EXPECT_EQ(rig.buffer(), "old buffer\x1A\x00"sv);
    EXPECT_EQ(rig.terminal.keys_left(), 0u);
}

}  // namespace
}  // namespace cobaltine::testing
