// A box that misbehaves: a firmware text full of escapes, control codes and high bytes,
// answers in bursts of hundreds of bytes, and unasked bytes between commands. The program
// keeps every byte as data, shows it only through the screen's print rules, and goes on.
#include <gtest/gtest.h>

#include "services/failure.hpp"
#include "support/hostile_box.hpp"
#include "support/log_line.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

// The menu's firmware rows: "Firmware v" and the text, as cells of 80 codes each.
std::string firmware_rows(const Rig& rig, std::size_t length) {
    std::string codes;
    for (int r = 2; codes.size() < length; ++r) codes += rig.console.screen().row_codes(r);
    return codes.substr(0, length);
}

TEST(HostileBox, FirmwareTextIsKeptByteForByteAndOnlyPrinted) {
    for (const HostileText& text : {hostile_escapes, hostile_controls, hostile_high_bytes}) {
        Rig rig({.com1 = "timing=fast,version_hex=" + hex_text(text.bytes)});
        rig.start_up();
        EXPECT_EQ(rig.session.state.firmware_version, text.bytes) << text.name;
        EXPECT_TRUE(rig.choose("")) << text.name;
        EXPECT_EQ(rig.row(22), "Select which number:") << text.name;  // the prompt is placed, not printed after
    }
    // Without codes that move the cursor, every byte but the beep stands in a cell of its own.
    for (const HostileText& text : {hostile_escapes, hostile_high_bytes}) {
        Rig rig({.com1 = "timing=fast,version_hex=" + hex_text(text.bytes)});
        rig.start_up();
        rig.choose("");
        std::string shown = "Firmware v" + text.bytes;
        std::erase(shown, '\x07');
        EXPECT_EQ(firmware_rows(rig, shown.size()), shown) << text.name;
    }
}

TEST(HostileBox, AnAnswerBurstArrivesWholeUpToTheReceiveQueue) {
    Rig full({.com1 = "timing=fast,version=" + std::string(512, 'v')});
    full.start_up();
    EXPECT_EQ(full.session.state.firmware_version, std::string(512, 'v'));

    // At wire speed the program reads while the burst comes in, so the queue never fills.
    Rig babbling({.com1 = "timing=wire,stray=700"});
    babbling.start_up();
    EXPECT_EQ(babbling.session.state.firmware_version, "1.0" + std::string(700, '\xA5'));

    // All at once, one byte more than the queue holds is the overflow failure.
    Rig over({.com1 = "timing=fast,version=" + std::string(513, 'v')});
    try {
        over.start_up();
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.text(), "Communication-buffer overflow");
    }
}

TEST(HostileBox, UnaskedBytesBetweenCommandsAreTakenAsAnswersAndTheProgramGoesOn) {
    // Without a firmware text the burst follows the hardware check's "N": the first read of
    // the blank chip then takes A5h.
    Rig rig({.com1 = "timing=wire,version=,stray=300"});
    rig.start_up();
    rig.type_line("B");
    rig.type(" ");
    ASSERT_TRUE(rig.menu_pass());
    EXPECT_EQ(rig.row(7).substr(50, 19), "Device isn't blank.");
    EXPECT_EQ(rig.log_after_start_up().at(0).substr(0, 14), sent('N').answer('N', 0xA5, 0xA5));
    rig.type_line("B");
    rig.type(" ");
    EXPECT_TRUE(rig.menu_pass());
    EXPECT_FALSE(rig.choose("Q"));
    EXPECT_FALSE(rig.channels->serial_open());
}

}  // namespace
}  // namespace cobaltine::testing
