// The protocol operations that every device command shares, checked through the box log.
#include <gtest/gtest.h>

#include "app/device_types.hpp"
#include "app/link_basics.hpp"
#include "link/pass_link.hpp"
#include "link/protocol.hpp"
#include "support/device_rig.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

TEST(Protocol, HardwareCheckAcceptsAnyAnswerByte) {
    Rig rig({.com1 = "timing=fast"});
    rig.start_up();
    EXPECT_EQ(HardwareCheck(rig.session), Hardware::found);
    EXPECT_EQ(rig.log_after_start_up().at(0).substr(0, 6), "4E -> ");
    EXPECT_EQ(rig.row(20), "");
}

TEST(Protocol, HardwareCheckWithoutAnOpenPortSendsNothing) {
    Rig rig({.com1 = "timing=fast"});
    rig.start_up();
    rig.type("k");
    rig.session.state.port_state = PortState::closed;  // the link stays open: only the state is looked at
    EXPECT_EQ(HardwareCheck(rig.session), Hardware::not_found);
    EXPECT_EQ(rig.log_after_start_up(), std::vector<std::string>{});
    EXPECT_EQ(rig.row(20), "Hardware not found !");
    ASSERT_EQ(rig.tones.tones.size(), 1u);
    EXPECT_EQ(rig.tones.tones[0].frequency, 900);
    EXPECT_EQ(rig.tones.tones[0].length, 5 * clock_tick);
    EXPECT_EQ(rig.terminal.keys_left(), 0u);  // the key wait took the key
}

TEST(Protocol, HardwareCheckOfASilentBoxWaitsThenReports) {
    Rig rig({.com1 = "silent"});
    rig.start_up();
    const double before = rig.seconds();
    rig.type(" ");
    EXPECT_EQ(HardwareCheck(rig.session), Hardware::not_found);
    EXPECT_NEAR(rig.seconds() - before, 0.3, 0.01);
    EXPECT_EQ(rig.row(20), "Hardware not found !");
}

struct AddressCase {
    const char* name;
    int device_type;
    int address;
    BlockSelectForm form;
    std::vector<std::string> log;
};

TEST(Protocol, BlockSelectionAndAddressBytes) {
    const AddressCase cases[] = {
        {"24C16 7FFh", 6, 0x7FF, BlockSelectForm::plain, {"43 A0 -> -", "43 AE -> -", "52 FF -> FF"}},
        {"24C04 256", 4, 256, BlockSelectForm::plain, {"43 A0 -> -", "43 A2 -> -", "52 00 -> FF"}},
        {"24C08 verify 512", 5, 512, BlockSelectForm::verify, {"43 A0 -> -", "FF -> -", "43 A4 -> -", "52 00 -> FF"}},
        {"24C02 block 0", 3, 0x12, BlockSelectForm::verify, {"43 A0 -> -", "52 12 -> FF"}},
        {"24C64 1234h", 8, 0x1234, BlockSelectForm::plain, {"43 A0 -> -", "52 34 12 -> FF"}},
        {"24C256 7FFFh", 0, 0x7FFF, BlockSelectForm::verify, {"43 A0 -> -", "52 FF 7F -> FF"}},
    };
    for (const AddressCase& c : cases) {
        const bool two_byte = device_type_info(type_of_key(c.device_type)).addressing == AddressingClass::two_byte;
        Rig rig({.com1 = "timing=fast,chip=" + chip_name(c.device_type)});
        rig.start_up();
        select_type(rig, c.device_type);
        if (two_byte) SendBytes(rig.session, std::string("T\x01", 2));
        PassLink link = SessionPassLink(rig.session);
        ResetBlockSelection(link);
        SelectBlock(link, c.address, c.form);
        SendAddressedCommand(link, 'R', c.address);
        ReceiveByte(link);
        std::vector<std::string> lines = rig.log_after_start_up();
        if (two_byte) lines.erase(lines.begin());
        EXPECT_EQ(lines, c.log) << c.name;
        EXPECT_EQ(link.current_block, two_byte ? 0 : c.address / 256) << c.name;
    }
}

}  // namespace
}  // namespace cobaltine::testing
