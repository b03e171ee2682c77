// The main menu screen, the choice at the prompt and quitting.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/main_menu.hpp"
#include "app/menu_regions.hpp"
#include "support/log_line.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

// Rows 1 to 19 of the menu, with the firmware text and the port name as it shows them.
std::string menu_picture(const std::string& firmware, const std::string& port) {
    const std::string title = "Cobaltine v1.5    I2C EEPROM Programmer                 by the Cobaltine team\n";
    const std::string box_rows =
        "                                                 * Type: 24C02\n"
        "Main menu\n"
        "  1. DIR                                        ┌──────────────────────────────┐\n"
        "  2. Load BIN file to memory buffer             │                              │\n"
        "  3. Save memory buffer to disk                 │                      ┌───────┐\n"
        "  4. Display memory buffer                      │                      │COUNTER│\n"
        "  5. Clear buffer (fill with FFh)               │                      │ 0000h │\n"
        "                                                └──────────────────────└───────┘\n"
        "  T. Type select\n"
        "  B. Blank check\n";
    const std::string last_rows =
        "  R. Read\n"
        "  E. Erase (fill with FFh)\n"
        "  P. Program\n"
        "  V. Verify\n"
        "  Q. Quit\n"
        "\n";
    return title + "Firmware v" + firmware + "\n" + box_rows +
           "  D. Display                                     C. Select port (" + port + ")\n" + last_rows;
}

void expect_menu(const Rig& rig, const std::string& firmware, const std::string& port, bool warning) {
    EXPECT_EQ(rig.picture(1, 19), menu_picture(firmware, port));
    EXPECT_EQ(rig.row(21), "");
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
        EXPECT_EQ(rig.log_lines(), (std::vector<std::string>{sent('F').answer("1.0"), sent('T', 0x00).no_answer()}))
            << entry;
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

// The menu knows no command of its own: a table draws its entries, and only its keys run.
TEST(MainMenu, DrawnAndDispatchedFromTheTableAlone) {
    static int runs = 0;
    const MenuCommand table[] = {
        {'X', "Extra", {11, 3}, [](Session&) { ++runs; }},
        {'Y', "Done", {12, 40}, [](Session&) {}, nullptr, true},
    };
    Rig rig({.com1 = "timing=fast"});
    rig.start_up();
    for (const char* choice : {"T", "q", "x"}) {
        rig.type_line(choice);
        EXPECT_TRUE(MainMenuPass(rig.session, table)) << choice;
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(rig.picture(11, 13), "  X. Extra\n                                       Y. Done\n\n");
    rig.type_line("y");
    EXPECT_FALSE(MainMenuPass(rig.session, table));

    const MenuCommand overlapping[] = {{'A', "Long text", {11, 3}, [](Session&) {}},
                                       {'B', "Over it", {11, 8}, [](Session&) {}}};
    rig.type_line("");
    EXPECT_THROW(MainMenuPass(rig.session, overlapping), std::logic_error);
}

}  // namespace
}  // namespace cobaltine::testing
