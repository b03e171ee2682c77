// Start-up: the auto-probe of COM1 then COM2, the link and the firmware query.
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "support/log_line.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

struct StartCase {
    const char* name;
    RigPorts ports;
    const char* port_name;
    PortState port_state;
};

TEST(StartUp, PicksTheFirstPortThatShowsTheBox) {
    const StartCase cases[] = {
        {"nothing anywhere", {std::nullopt, std::nullopt}, "select one", PortState::closed},
        {"no controller", {"absent", "absent"}, "select one", PortState::closed},
        {"controller without box", {"lines=off", "lines=off"}, "select one", PortState::closed},
        {"box on COM2 only", {"lines=off", "timing=fast"}, "COM2", PortState::open},
        {"boxes on both", {"timing=fast", "timing=fast"}, "COM1", PortState::open},
    };
    for (const StartCase& c : cases) {
        Rig rig(c.ports);
        rig.start_up();
        EXPECT_EQ(rig.session.state.port_name, c.port_name) << c.name;
        EXPECT_EQ(rig.session.state.port_state, c.port_state) << c.name;
        EXPECT_EQ(rig.session.state.device_type, DeviceType::c24c02) << c.name;
        EXPECT_EQ(rig.session.state.end_address(), 255) << c.name;
        EXPECT_EQ(rig.channels->serial_open(), c.port_state == PortState::open) << c.name;
    }
}

TEST(StartUp, SendsOneFThenTheModeOfTheTypeOnScreen) {
    Rig rig({.com1 = "version=V2,timing=wire"});
    rig.start_up();
    EXPECT_EQ(rig.log_lines(), (std::vector<std::string>{sent('F').answer("V2"), sent('T', 0x00).no_answer()}));
    EXPECT_EQ(rig.session.state.firmware_version, "V2");
}

TEST(StartUp, SilentBoxLeavesTheVersionEmptyAfterAboutAThirdOfASecond) {
    Rig rig({.com1 = "silent"});
    rig.start_up();
    EXPECT_EQ(rig.session.state.port_state, PortState::open);
    EXPECT_EQ(rig.session.state.firmware_version, "");
    EXPECT_NEAR(rig.seconds(), 0.3, 0.01);
}

TEST(StartUp, VersionSentInOneBurstArrivesWhole) {
    // With no delays the whole text is waiting at the first look.
    Rig rig({.com1 = "version=Firmware 3.14 burst,timing=fast"});
    rig.start_up();
    EXPECT_EQ(rig.session.state.firmware_version, "Firmware 3.14 burst");
}

TEST(StartUp, VersionTextHasAnUpperBound) {
    std::string long_version(3000, 'v');
    Rig rig({.com1 = "version=" + long_version + ",timing=wire"});
    rig.start_up();
    EXPECT_EQ(rig.session.state.firmware_version.size(), firmware_text_limit);
}

}  // namespace
}  // namespace cobaltine::testing
