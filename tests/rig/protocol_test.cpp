// The protocol operations that every device command shares, checked through the box log.
#include <gtest/gtest.h>

#include "app/device_types.hpp"
#include "app/link_basics.hpp"
#include "link/pass_link.hpp"
#include "link/protocol.hpp"
#include "support/device_rig.hpp"
#include "support/log_line.hpp"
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
    DeviceType type;
    int address;
    BlockSelectForm form;
    std::vector<std::string> log;
};

TEST(Protocol, BlockSelectionAndAddressBytes) {
    const AddressCase cases[] = {
        {"24C16 7FFh",
         DeviceType::c24c16,
         0x7FF,
         BlockSelectForm::plain,
         {sent('C', 0xA0).no_answer(), sent('C', 0xAE).no_answer(), sent('R', 0xFF).answer(0xFF)}},
        {"24C04 256",
         DeviceType::c24c04,
         256,
         BlockSelectForm::plain,
         {sent('C', 0xA0).no_answer(), sent('C', 0xA2).no_answer(), sent('R', 0x00).answer(0xFF)}},
        {"24C08 verify 512",
         DeviceType::c24c08,
         512,
         BlockSelectForm::verify,
         {sent('C', 0xA0).no_answer(), sent(0xFF).no_answer(), sent('C', 0xA4).no_answer(),
          sent('R', 0x00).answer(0xFF)}},
        {"24C02 block 0",
         DeviceType::c24c02,
         0x12,
         BlockSelectForm::verify,
         {sent('C', 0xA0).no_answer(), sent('R', 0x12).answer(0xFF)}},
        {"24C64 1234h",
         DeviceType::c24c64,
         0x1234,
         BlockSelectForm::plain,
         {sent('C', 0xA0).no_answer(), sent('R', 0x34, 0x12).answer(0xFF)}},
        {"24C256 7FFFh",
         DeviceType::c24c256,
         0x7FFF,
         BlockSelectForm::verify,
         {sent('C', 0xA0).no_answer(), sent('R', 0xFF, 0x7F).answer(0xFF)}},
    };
    for (const AddressCase& c : cases) {
        const bool two_byte = device_type_info(c.type).addressing == AddressingClass::two_byte;
        Rig rig({.com1 = "timing=fast,chip=" + chip_name(c.type)});
        rig.start_up();
        select_type(rig, c.type);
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
