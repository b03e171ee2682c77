// The main menu screen, the choice at the prompt and quitting.
#include <gtest/gtest.h>

#include "app/menu_regions.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

const char* const menu_rows[] = {
    "Cobaltine v1.5    I2C EEPROM Programmer                 by the Cobaltine team",
    nullptr,  // firmware row, checked per case
    "                                                 * Type: 24C02",
    "Main menu",
    "  1. DIR                                        \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    "  2. Load BIN file to memory buffer             \xB3                              \xB3",
    "  3. Save memory buffer to disk                 \xB3                      \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    "  4. Display memory buffer                      \xB3                      \xB3" "COUNTER\xB3",
    "  5. Clear buffer (fill with FFh)               \xB3                      \xB3 0000h \xB3",
    "                                                \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
    "  T. Type select",
    "  B. Blank check",
    nullptr,  // port row
    "  R. Read",
    "  E. Erase (fill with FFh)",
    "  P. Program",
    "  V. Verify",
    "  Q. Quit",
    "",
    nullptr,  // warning row
    "",
    nullptr,  // prompt row, with what was typed
};

void expect_menu(const Rig& rig, const std::string& firmware, const std::string& port, bool warning) {
    for (int r = 1; r <= 22; ++r) {
        const char* expected = menu_rows[r - 1];
        if (expected) {
            EXPECT_EQ(rig.row(r), expected) << "row " << r;
        }
    }
    EXPECT_EQ(rig.row(2), "Firmware v" + firmware);
    EXPECT_EQ(rig.row(13), "  D. Display                                     C. Select port (" + port + ")");
    if (warning) {
        EXPECT_EQ(rig.row(20), "Warning: Port not open (no cable connected) !");
        for (int c = 1; c <= 9; ++c) EXPECT_EQ(rig.console.screen().cell(20, c).attribute, 0x8C) << c;
        for (int c = 10; c <= 45; ++c) EXPECT_EQ(rig.console.screen().cell(20, c).attribute, 0x07) << c;
    } else {
        EXPECT_EQ(rig.row(20), "");
    }
}

TEST(MainMenu, FirstMenuWithABox) {
    Rig rig({.com1 = "version=2.4 test,timing=fast"});
    rig.start_up();
    rig.type("x\r");  // unknown: redraw only
    rig.menu_pass();
    expect_menu(rig, "2.4 test", "COM1", false);
    EXPECT_EQ(rig.row(22), "Select which number: x");
    EXPECT_EQ(rig.console.screen().cursor_row(), 23);
    for (int r = 5; r <= 10; ++r) EXPECT_EQ(rig.console.screen().row_codes(r).size(), 80u);
}

TEST(MainMenu, FirstMenuWithoutABox) {
    Rig rig({.com1 = std::nullopt, .com2 = "absent"});
    rig.start_up();
    rig.type("\r");
    rig.menu_pass();
    expect_menu(rig, "", "select one", true);
    EXPECT_EQ(rig.session.state.firmware_version, "");
}

TEST(MainMenu, EntriesThatOnlyRedrawTheMenu) {
    for (const char* entry : {"", "TT", "12", "6", "X", "?"}) {
        Rig rig({.com1 = "timing=fast"});
        rig.start_up();
        EXPECT_TRUE(rig.choose(entry)) << entry;
        EXPECT_EQ(rig.log_lines(), (std::vector<std::string>{"46 -> 31 2E 30", "54 00 -> -"})) << entry;
        EXPECT_EQ(rig.row(22), *entry ? "Select which number: " + std::string(entry) : "Select which number:");
    }
}

TEST(MainMenu, LowerAndUpperQQuitAndLeaveTheScreen) {
    for (const char* entry : {"q", "Q"}) {
        Rig rig({.com1 = "timing=fast"});
        rig.start_up();
        EXPECT_FALSE(rig.choose(entry));
        EXPECT_EQ(rig.console.screen().cursor_row(), 24);
        EXPECT_EQ(rig.row(1).substr(0, 14), "Cobaltine v1.5");
        EXPECT_FALSE(rig.channels->serial_open());
    }
}

TEST(MainMenu, CounterShowsFourUpperCaseDigits) {
    Rig rig({.com1 = "timing=fast"});
    rig.start_up();
    rig.type("\r");
    rig.menu_pass();
    for (auto [address, text] : {std::pair{4095, "0FFF"}, {16, "0010"}, {0, "0000"}, {32767, "7FFF"}}) {
        AddressCounter(rig.session, address);
        EXPECT_EQ(rig.row(9).substr(73, 5), std::string(text) + "h");
    }
}

}  // namespace
}  // namespace cobaltine::testing
