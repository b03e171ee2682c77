// Every command that talks to the box stops at once when the box is not there: the message,
// the Beep and one key, and nothing else sent, drawn or changed.
#include <gtest/gtest.h>

#include <string>

#include "support/log_line.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

constexpr const char* device_commands = "TBEPRDV";

TEST(DeviceHardwareCheck, ASilentBoxStopsEveryDeviceCommand) {
    for (const char* c = device_commands; *c != '\0'; ++c) {
        SCOPED_TRACE(std::string("command ") + *c);
        Rig rig({.com1 = "timing=fast,silent"});
        rig.set_buffer("kept");
        rig.start_up();
        ASSERT_EQ(rig.session.state.port_state, PortState::open);
        rig.type_line(std::string(1, *c));
        rig.type("5");  // the one key of the check's wait (a digit: the type dialog must not take it)
        rig.menu_pass();

        EXPECT_EQ(rig.log_after_start_up(), std::vector<std::string>{sent('N').no_answer()});
        EXPECT_EQ(rig.row(1).substr(0, 9), "Cobaltine");  // the menu is still there
        EXPECT_EQ(rig.row(20), "Hardware not found !");
        EXPECT_EQ(rig.console.screen().row_codes(6).substr(50, 29), std::string(29, ' '));
        EXPECT_EQ(rig.console.screen().row_codes(9).substr(73, 4), "0000");
        ASSERT_EQ(rig.tones.tones.size(), 1u);
        EXPECT_EQ(rig.tones.tones[0].frequency, 900);
        EXPECT_EQ(rig.terminal.keys_left(), 0u);
        EXPECT_EQ(rig.buffer(), "kept");
        EXPECT_EQ(rig.session.state.device_type, DeviceType::c24c02);
    }
}

TEST(DeviceHardwareCheck, WithNoPortOpenNothingIsSent) {
    Rig rig({.com1 = std::nullopt});
    rig.start_up();
    ASSERT_EQ(rig.session.state.port_state, PortState::closed);
    rig.type_line("p");
    rig.type(" ");
    rig.menu_pass();
    EXPECT_EQ(rig.row(20), "Hardware not found !");  // over the warning: none of its tail is left
    EXPECT_EQ(rig.tones.tones.size(), 1u);
    EXPECT_EQ(rig.terminal.keys_left(), 0u);
}

}  // namespace
}  // namespace cobaltine::testing
