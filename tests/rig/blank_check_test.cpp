// Blank check: every byte FFh, or the first that is not, with its address in the counter.
#include <gtest/gtest.h>

#include <string>

#include "support/device_rig.hpp"
#include "support/log_line.hpp"

namespace cobaltine::testing {
namespace {

std::string with_byte_at(int address, int value) {
    std::string chip(static_cast<std::size_t>(address + 1), '\xFF');
    chip.back() = static_cast<char>(value);
    return chip;
}

struct BlankCase {
    const char* name;
    DeviceSetup setup;
    bool blank;
    const char* counter;
    int last_address_read;  // the reads go from 0 up to here
};

TEST(BlankCheck, StopsAtTheFirstByteThatIsNotFFh) {
    const BlankCase cases[] = {
        {"24C02 all FFh", {.type = DeviceType::c24c02}, true, "00FF", 255},
        {"24C02 00h at 0", {.type = DeviceType::c24c02, .chip = with_byte_at(0, 0x00)}, false, "0000", 0},
        {"24C02 only the last byte", {.type = DeviceType::c24c02, .chip = with_byte_at(255, 0xFE)}, false, "00FF", 255},
        {"24C16 first at 0500h",
         {.type = DeviceType::c24c16, .chip = with_byte_at(0x500, 0x7F) + "\x00\x00"},
         false,
         "0500",
         0x500},
        {"24C00", {.type = DeviceType::c24c00}, true, "000F", 15},
        {"24C64 at 1234h", {.type = DeviceType::c24c64, .chip = with_byte_at(0x1234, 0x1A)}, false, "1234", 0x1234},
        {"silent after the check",
         {.type = DeviceType::c24c02, .box_options = DeviceRig::drop_after_run_commands(1)},
         false,
         "0000",
         0},
    };
    for (const BlankCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig dev(c.setup);
        dev.run("B");

        std::vector<std::string> expected{sent('N').answer('N'), sent('C', 0xA0).no_answer()};
        for (std::string& line : read_pass_lines(c.setup.type, c.setup.chip, 0, c.last_address_read))
            expected.push_back(std::move(line));
        if (c.setup.box_options.find("drop") != std::string::npos) expected.back() = sent('R', 0x00).no_answer();
        EXPECT_EQ(dev.run_log(), expected);

        EXPECT_EQ(dev.status(6), "Checking...");
        EXPECT_EQ(dev.status(7), c.blank ? "Device is blank." : "Device isn't blank.");
        EXPECT_EQ(dev.status(8), "");
        EXPECT_EQ(dev.status(9), c.blank ? "" : "First error :  --->");
        EXPECT_EQ(dev.counter(), c.counter);
        ASSERT_EQ(dev.rig.tones.tones.size(), 1u);
        EXPECT_EQ(dev.rig.tones.tones[0].frequency, 900);
        EXPECT_EQ(dev.rig.terminal.keys_left(), 0u);  // the closing key wait took its key
        EXPECT_EQ(dev.rig.buffer(), std::string(static_cast<std::size_t>(dev.end_address() + 1), '\0'));
    }
}

TEST(BlankCheck, TheSixteenTwentyFourChipSelectsEachBlockOnItsWay) {
    DeviceRig dev({.type = DeviceType::c24c16, .chip = with_byte_at(0x500, 0x00)});
    dev.run("B");
    std::vector<std::string> selects;
    for (const std::string& line : dev.run_log())
        if (line.starts_with("43 ")) selects.push_back(line);
    EXPECT_EQ(selects, (std::vector<std::string>{sent('C', 0xA0).no_answer(), sent('C', 0xA2).no_answer(),
                                                 sent('C', 0xA4).no_answer(), sent('C', 0xA6).no_answer(),
                                                 sent('C', 0xA8).no_answer(), sent('C', 0xAA).no_answer()}));
    EXPECT_EQ(dev.run_log().back(), sent('R', 0x00).answer(0x00));
}

}  // namespace
}  // namespace cobaltine::testing
