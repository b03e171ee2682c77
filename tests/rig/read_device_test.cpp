// Read: the whole device into a freshly emptied buffer file, one byte per address.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/device_rig.hpp"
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
        {"24C02 00h to FFh", {.device_type = 3, .chip = counting_bytes(256)}, 256},
        {"24C02 over a 24C256 buffer", {.device_type = 3, .chip = with_1a}, 32768},
        {"24C04 one block select at 256", {.device_type = 4, .chip = counting_bytes(512, 3)}, 10},
        {"24C16 eight blocks", {.device_type = 6, .chip = counting_bytes(2048, 9)}, 0},
        {"24C64 two address bytes", {.device_type = 8, .chip = counting_bytes(8192, 1)}, 5},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig dev(c.setup);
        dev.rig.set_buffer(std::string(c.old_buffer_size, 'o'));
        dev.run("R");

        std::vector<std::string> expected{"4E -> 4E", "43 A0 -> -"};
        for (std::string& line : read_pass_lines(c.setup.device_type, c.setup.chip, 0, dev.end_address()))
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
    DeviceRig c04({.device_type = 4});
    c04.run("R");
    const std::vector<std::string> log04 = c04.run_log();
    EXPECT_EQ(std::count_if(log04.begin(), log04.end(), [](const std::string& l) { return l.starts_with("43 "); }), 2);
    const auto select = std::find(log04.begin(), log04.end(), "43 A2 -> -");
    ASSERT_NE(select, log04.end());
    EXPECT_EQ(*(select - 1), "52 FF -> FF");  // address 255
    EXPECT_EQ(*(select + 1), "52 00 -> FF");  // address 256

    DeviceRig c64({.device_type = 8});
    c64.run("R");
    const std::vector<std::string> log64 = c64.run_log();
    EXPECT_NE(std::find(log64.begin(), log64.end(), "52 34 12 -> FF"), log64.end());
    EXPECT_EQ(std::count_if(log64.begin(), log64.end(), [](const std::string& l) { return l.starts_with("43 "); }), 1);

    DeviceRig c256({.device_type = 0});
    c256.run("R");
    const std::vector<std::string> log256 = c256.run_log();
    EXPECT_EQ(log256.size(), 2u + 32768u);
    EXPECT_EQ(log256[1], "43 A0 -> -");
    EXPECT_EQ(log256.back(), "52 FF 7F -> FF");
    EXPECT_EQ(std::count_if(log256.begin(), log256.end(), [](const std::string& l) { return l.starts_with("43 "); }),
              1);
}

TEST(ReadDevice, MissingBytesAreStoredAsFFhInTheirOwnPlaces) {
    // The box answers "N" and the first 100 reads ("C" has no answer), then falls silent.
    DeviceRig dev({.device_type = 3,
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
