// The protocol operations that every device command shares, checked through the box log.
#include <gtest/gtest.h>

#include "app/link_basics.hpp"
#include "link/pass_link.hpp"
#include "link/protocol.hpp"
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
        const std::string chip = c.device_type == 0 ? "24c256" : c.device_type == 8 ? "24c64"
                               : c.device_type == 6 ? "24c16" : c.device_type == 5 ? "24c08"
                               : c.device_type == 4 ? "24c04" : "24c02";
        Rig rig({.com1 = "timing=fast,chip=" + chip});
        rig.start_up();
        select_type(rig, c.device_type);
        if (c.device_type == 0 || c.device_type >= 7) {
            SendBytes(rig.session, std::string("T\x01", 2));
        }
        PassLink link = SessionPassLink(rig.session);
        ResetBlockSelection(link);
        SelectBlock(link, c.address, c.form);
        SendAddressedCommand(link, 'R', c.address);
        ReceiveByte(link);
        std::vector<std::string> lines = rig.log_after_start_up();
        if (c.device_type == 0 || c.device_type >= 7) lines.erase(lines.begin());
        EXPECT_EQ(lines, c.log) << c.name;
        EXPECT_EQ(link.current_block, c.device_type >= 1 && c.device_type <= 6 ? c.address / 256 : 0)
            << c.name;
    }
}

}  // namespace
}  // namespace cobaltine::testing
