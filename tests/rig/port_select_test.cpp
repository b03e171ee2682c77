// The port dialog over the menu.
#include <gtest/gtest.h>

#include "support/log_line.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {
using namespace std::string_literals;

// The dialog's columns 49 to 69 of rows first to last.
std::string dialog(const Rig& rig, int first, int last) { return rig.picture(first, last, 49, 69); }

TEST(PortSelect, ControllerWithoutBoxAndNoController) {
    Rig rig({.com1 = "lines=off", .com2 = "absent"});
    rig.start_up();
    rig.type("C\r12\x00;x\x1B"s);  // 1, 2, F1 and a letter are dropped; only ESC leaves
    rig.menu_pass();
    EXPECT_EQ(dialog(rig, 14, 18),
              "┌───────────────────┐\n"
              "│ Available ports : │\n"
              "│    COM1           │\n"
              "│ (none, press ESC) │\n"
              "└───────────────────┘\n");
    EXPECT_EQ(rig.terminal.keys_left(), 0u);
    EXPECT_EQ(rig.session.state.port_name, "select one");
    EXPECT_EQ(rig.session.state.port_state, PortState::closed);
    rig.type("\r");
    rig.menu_pass();
    EXPECT_EQ(rig.row(20), "Warning: Port not open (no cable connected) !");
}

TEST(PortSelect, BothSelectableAndChoosingTheOther) {
    Rig rig({.com1 = "timing=fast", .com2 = "timing=fast,version=two"});
    rig.start_up();
    rig.type(
        "c\r3\x00\x3b"
        "2"s);
    rig.menu_pass();
    EXPECT_EQ(dialog(rig, 16, 18),
              "│ 1. COM1           │\n"
              "│ 2. COM2           │\n"
              "└───────────────────┘\n");
    EXPECT_EQ(rig.session.state.port_name, "COM2");
    EXPECT_EQ(rig.session.state.port_state, PortState::open);
    EXPECT_EQ(rig.session.state.firmware_version, "1.0");  // the query is not repeated
    EXPECT_EQ(rig.log_lines(2),
              std::vector<std::string>{sent('T', 0x00).no_answer()});  // only the mode of the type on screen
}

TEST(PortSelect, ChoosingThePortInUseReopensIt) {
    Rig rig({.com1 = "timing=fast"});
    rig.start_up();
    rig.type("C\r1");
    rig.menu_pass();
    EXPECT_EQ(rig.session.state.port_name, "COM1");
    EXPECT_EQ(rig.session.state.port_state, PortState::open);
    EXPECT_TRUE(rig.channels->serial_open());
}

TEST(PortSelect, EscapeKeepsThePortInUse) {
    Rig rig({.com1 = "timing=fast", .com2 = "timing=fast"});
    rig.start_up();
    rig.type("C\r\x1B");
    rig.menu_pass();
    EXPECT_EQ(rig.session.state.port_name, "COM1");
    EXPECT_EQ(rig.session.state.port_state, PortState::open);
}

}  // namespace
}  // namespace cobaltine::testing
