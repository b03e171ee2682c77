// The link basics against the built-in box: the probe through the port map and the emulated
// registers, the opening of the link, and the 0.3 s answer wait on the virtual clock.
#include "app/link_basics.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/port_map.hpp"
#include "app/session.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "support/mapped_session.hpp"
#include "support/rig.hpp"
#include "support/scripted_terminal.hpp"

namespace cobaltine::testing {
namespace {

using namespace std::chrono_literals;

// A session on the virtual clock (noon unless a test says otherwise).
struct VirtualSession : MappedSession<VirtualClock> {
    explicit VirtualSession(std::map<std::string, std::string> variables, double start_of_day = 12 * 3600.0)
        : MappedSession(environment_of(std::move(variables)), start_of_day) {}
};

constexpr PortProbe no_port = PortProbe::not_a_port;
constexpr PortProbe none = PortProbe::no_controller;
constexpr PortProbe no_box = PortProbe::no_box;
constexpr PortProbe box = PortProbe::box_found;

// The two ports that no test may reach: mapped to nothing unless a test says otherwise.
std::map<std::string, std::string> ports_map(std::string com1, std::string com2 = "none") {
    return {{"COBALTINE_COM1", std::move(com1)}, {"COBALTINE_COM2", std::move(com2)}};
}

TEST(ProbePort, ResultsThroughThePortMap) {
    struct Case {
        const char* name;
        const char* com1;
        PortProbe expected;
    };
    const Case cases[] = {
        {"COM1", "sim:", box},        {"COM1", "sim:lines=off", no_box},
        {"COM1", "sim:absent", none}, {"COM1", "none", none},
        {"COM2", "sim:", none},       {"COM3", "sim:", none},
        {"COM4", "sim:", none},       {"X1", "sim:", box},  // only the last character counts
        {"COM5", "sim:", no_port},    {"COM", "sim:", no_port},
        {"", "sim:", no_port},
    };
    for (const Case& c : cases) {
        VirtualSession m(ports_map(c.com1));
        EXPECT_EQ(ProbePort(m.session, c.name), c.expected) << c.name << " with COM1=" << c.com1;
    }
}

TEST(ProbePort, WorksWhileThePortIsOpenAsTheLinkAndSendsNothing) {
    VirtualSession m(ports_map("sim:timing=fast"));
    OpenProgrammerLink(m.session, "COM1");
    EXPECT_EQ(ProbePort(m.session, "COM1"), PortProbe::box_found);
    EXPECT_EQ(ProbePort(m.session, "COM1"), PortProbe::box_found);
    EXPECT_EQ(m.ports.box_line(1)->log_text(), "");
}

// Records every register access and answers reads from a script.
struct RecordingIoPorts final : IoPorts {
    std::vector<std::string> accesses;
    std::vector<std::uint8_t> answers;  // for the reads, in order; FFh once they run out
    std::size_t next = 0;

    static std::string hex(unsigned v) {
        char text[8];
        std::snprintf(text, sizeof text, "%X", v);
        return text;
    }
    void write(std::uint16_t address, std::uint8_t value) override {
        accesses.push_back("W " + hex(address) + " " + hex(value));
    }
    std::uint8_t read(std::uint16_t address) override {
        accesses.push_back("R " + hex(address));
        return next < answers.size() ? answers[next++] : 0xFF;
    }
};

TEST(ProbePort, AccessesRegistersInTheFixedOrder) {
    using Accesses = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answers;
        PortProbe expected;
        Accesses accesses;
    };
    const Accesses scratch_only{"W 2FF 55", "R 2FF", "W 2FF AA", "R 2FF"};
    const Accesses full{"W 2FF 55", "R 2FF", "W 2FF AA", "R 2FF", "W 2FC B", "R 2FE", "R 2FE"};
    const Case cases[] = {
        {"COM5", {}, no_port, {}},
        {"COM2", {0x00, 0xAA}, none, scratch_only},  // AAh is still tried after 55h failed
        {"COM2", {0x55, 0x00}, none, scratch_only},
        {"COM2", {0x55, 0xAA, 0x33, 0x30}, box, full},  // the second status read counts
        {"COM2", {0x55, 0xAA, 0x30, 0x31}, no_box, full},
        {"COM2", {0x55, 0xAA, 0x30, 0x70}, no_box, full},
        {"COM1", {0x00, 0x00}, none, {"W 3FF 55", "R 3FF", "W 3FF AA", "R 3FF"}},
        {"COM3", {0x00, 0x00}, none, {"W 3EF 55", "R 3EF", "W 3EF AA", "R 3EF"}},
        {"COM4", {0x00, 0x00}, none, {"W 2EF 55", "R 2EF", "W 2EF AA", "R 2EF"}},
    };
    Rig rig;
    for (const Case& c : cases) {
        RecordingIoPorts io;
        io.answers = c.answers;
        Session session{rig.console, rig.clock, rig.speaker, *rig.channels, io};
        EXPECT_EQ(ProbePort(session, c.name), c.expected) << c.name;
        EXPECT_EQ(io.accesses, c.accesses) << c.name;
    }
}

TEST(OpenProgrammerLink, OpensChannelOneAndLeavesTheWorkingStateAlone) {
    VirtualSession m(ports_map("sim:timing=fast", "sim:timing=fast"));
    OpenProgrammerLink(m.session, "COM2");
    EXPECT_TRUE(m.channels.serial_open());
    EXPECT_EQ(m.session.state.port_name, "select one");
    EXPECT_EQ(m.session.state.port_state, PortState::closed);
    EXPECT_EQ(m.ports.box_line(2)->log_text(), "");  // opening sends nothing
}

TEST(OpenProgrammerLink, NoDsrFailsAfterTheOpenTimeOut) {
    VirtualSession m(ports_map("sim:lines=off"));
    try {
        OpenProgrammerLink(m.session, "COM1");
        FAIL() << "opened without DSR";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), "Device timeout");
    }
    EXPECT_EQ(m.clock.now(), Instant(1s));  // 10 x the DSR time-out of 100 ms
    EXPECT_FALSE(m.channels.serial_open());
}

TEST(ReceiveByte, SilentBoxGivesMinusOneAfterExactlyAThirdOfASecond) {
    Rig rig({.com1 = "silent"});
    OpenProgrammerLink(rig.session, "COM1");
    rig.channels->serial().send("N");
    const Instant t0 = rig.clock.now();
    EXPECT_EQ(ReceiveByte(rig.session), -1);
    EXPECT_EQ(rig.clock.now() - t0, Duration(300ms));
}

TEST(ReceiveByte, WaitAcrossMidnightStillEndsAThirdOfASecondLater) {
    VirtualSession m(ports_map("sim:silent"), 86'399.9);
    OpenProgrammerLink(m.session, "COM1");
    const Instant t0 = m.clock.now();
    EXPECT_EQ(ReceiveByte(m.session), -1);
    EXPECT_EQ(m.clock.now() - t0, Duration(300ms));
    EXPECT_LT(m.clock.time_of_day(), 1.0);  // the time of day did start again at 0
}

TEST(ReceiveByte, TakesEveryWaitingByteAndReturnsTheFirst) {
    Rig rig({.com1 = "version=AB,timing=wire"});
    OpenProgrammerLink(rig.session, "COM1");
    rig.channels->serial().send("F");
    rig.clock.advance(10ms);  // both answer bytes are in by now
    ASSERT_EQ(rig.channels->serial().bytes_waiting(), 2u);
    EXPECT_EQ(ReceiveByte(rig.session), 'A');
    EXPECT_EQ(rig.channels->serial().bytes_waiting(), 0u);
    EXPECT_EQ(ReceiveByte(rig.session), -1);  // "B" went with the first read
}

TEST(ReceiveByte, StrayBytesAreTakenAsTheNextAnswerAndSwallowedWithIt) {
    Rig rig({.com1 = "stray=2,timing=wire"});
    OpenProgrammerLink(rig.session, "COM1");
    SerialPort& link = rig.channels->serial();
    link.send("N");
    EXPECT_EQ(ReceiveByte(rig.session), 'N');  // the strays are still on their way
    rig.clock.advance(10ms);
    link.send("N");
    EXPECT_EQ(ReceiveByte(rig.session), 0xA5);  // both strays waiting: one read takes them
    EXPECT_EQ(ReceiveByte(rig.session), 'N');   // the late answer to the second "N"
    EXPECT_EQ(ReceiveByte(rig.session), -1);
}

TEST(PortMap, MapsEachPortAsTheEnvironmentSays) {
    VirtualClock clock;
    // Nothing set: the serial devices, which this test only names and never opens.
    PortMap defaults(environment_of({}), clock);
    EXPECT_EQ(defaults.mapping(1), "/dev/ttyS0");
    EXPECT_EQ(defaults.mapping(2), "/dev/ttyS1");
    EXPECT_NE(defaults.box_line(1), nullptr);

    PortMap mapped(environment_of({{"COBALTINE_COM1", "sim:chip=24c16"}, {"COBALTINE_COM2", ""}}), clock);
    ASSERT_NE(mapped.box_line(1), nullptr);
    EXPECT_EQ(mapped.hardware(1), &mapped.box_line(1)->hardware());
    for (const int com : {2, 3, 4}) EXPECT_EQ(mapped.hardware(com), nullptr) << com;
    try {
        mapped.open(2, LinkSettings{});
        FAIL() << "COM2 opened";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), "Device unavailable");
    }
}

TEST(PortMap, BadBoxOptionIsAClearError) {
    VirtualClock clock;
    try {
        PortMap ports(environment_of({{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "sim:chip=24c99"}}), clock);
        FAIL() << "taken";
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind(), FailureKind::usage);
        const std::string message = e.what();
        EXPECT_NE(message.find("COBALTINE_COM2=sim:chip=24c99"), std::string::npos) << message;
        EXPECT_NE(message.find("chip"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace cobaltine::testing
