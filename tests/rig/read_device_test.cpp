// Read: the whole device into a freshly emptied buffer file, one byte per address.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/device_rig.hpp"
#include "support/log_line.hpp"
#include "support/patterns.hpp"

namespace cobaltine::testing {
namespace {

std::string counting_bytes(std::size_t n, int start = 0) { return byte_pattern(n, 1, start); }

struct ReadCase {
    const char* name;
    DeviceSetup setup;
    std::size_t old_buffer_size;  // what an earlier command left in the buffer file
};

TEST(ReadDevice, CopiesEveryByteInAddressOrder) {
    const std::string with_1a = counting_bytes(100) + std::string("\x1A\x00\x0D\x0A", 4) + counting_bytes(152, 7);
    const ReadCase cases[] = {
        {"24C02 00h to FFh", {.type = DeviceType::c24c02, .chip = counting_bytes(256)}, 256},
        {"24C02 over a 24C256 buffer", {.type = DeviceType::c24c02, .chip = with_1a}, 32768},
        {"24C04 one block select at 256", {.type = DeviceType::c24c04, .chip = counting_bytes(512, 3)}, 10},
        {"24C16 eight blocks", {.type = DeviceType::c24c16, .chip = counting_bytes(2048, 9)}, 0},
        {"24C64 two address bytes", {.type = DeviceType::c24c64, .chip = counting_bytes(8192, 1)}, 5},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig dev(c.setup);
        dev.rig.set_buffer(std::string(c.old_buffer_size, 'o'));
        dev.run("R");

        std::vector<std::string> expected{sent('N').answer('N'), sent('C', 0xA0).no_answer()};
        for (std::string& line : read_pass_lines(c.setup.type, c.setup.chip, 0, dev.end_address()))
            expected.push_back(std::move(line));
        EXPECT_EQ(dev.run_log(), expected);
        EXPECT_EQ(dev.rig.buffer(), c.setup.chip);
        EXPECT_EQ(dev.status(6), "Reading...");
        EXPECT_EQ(dev.status(7), "Done.");
        EXPECT_EQ(dev.counter(), hex2(dev.end_address() >> 8) + hex2(dev.end_address()));
        EXPECT_EQ(dev.rig.tones.tones.size(), 1u);
        EXPECT_EQ(dev.rig.terminal.keys_left(), 0u);
    }
}

TEST(ReadDevice, TheWireFormsOfTheSpecimenAddresses) {
    DeviceRig c04({.type = DeviceType::c24c04});
    c04.run("R");
    const std::vector<std::string> log04 = c04.run_log();
    EXPECT_EQ(std::count_if(log04.begin(), log04.end(), [](const std::string& l) { return l.starts_with("43 "); }), 2);
    const auto select = std::find(log04.begin(), log04.end(), sent('C', 0xA2).no_answer());
    ASSERT_NE(select, log04.end());
    EXPECT_EQ(*(select - 1), sent('R', 0xFF).answer(0xFF));  // address 255
    EXPECT_EQ(*(select + 1), sent('R', 0x00).answer(0xFF));  // address 256

    DeviceRig c64({.type = DeviceType::c24c64});
    c64.run("R");
    const std::vector<std::string> log64 = c64.run_log();
    EXPECT_NE(std::find(log64.begin(), log64.end(), sent('R', 0x34, 0x12).answer(0xFF)), log64.end());
    EXPECT_EQ(std::count_if(log64.begin(), log64.end(), [](const std::string& l) { return l.starts_with("43 "); }), 1);

    DeviceRig c256({.type = DeviceType::c24c256});
    c256.run("R");
    const std::vector<std::string> log256 = c256.run_log();
    EXPECT_EQ(log256.size(), 2u + 32768u);
    EXPECT_EQ(log256[1], sent('C', 0xA0).no_answer());
    EXPECT_EQ(log256.back(), sent('R', 0xFF, 0x7F).answer(0xFF));
    EXPECT_EQ(std::count_if(log256.begin(), log256.end(), [](const std::string& l) { return l.starts_with("43 "); }),
              1);
}

TEST(ReadDevice, MissingBytesAreStoredAsFFhInTheirOwnPlaces) {
    // The box answers "N" and the first 100 reads ("C" has no answer), then falls silent.
    DeviceRig dev({.type = DeviceType::c24c02,
                   .box_options = DeviceRig::drop_after_run_commands(2 + 100),
                   .chip = counting_bytes(256, 0x40)});
    dev.run("R");

    EXPECT_EQ(dev.rig.buffer(), counting_bytes(256, 0x40).substr(0, 100) + std::string(156, '\xFF'));
    EXPECT_EQ(dev.status(7), "Read error");
    EXPECT_EQ(dev.counter(), "00FF");
    EXPECT_EQ(dev.run_log().size(), 2u + 256u);  // every address was still asked for, once
    // Each missing byte costs the whole answer wait.
    EXPECT_NEAR(dev.seconds() - dev.run_started(), 156 * 0.3, 1e-6);
}

}  // namespace
}  // namespace cobaltine::testing
