// Program and Erase: the write loop with its read-back check, its retry rule and pauses,
// and each command's report.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/device_types.hpp"
#include "services/clock.hpp"
#include "support/device_rig.hpp"
#include "support/log_line.hpp"
#include "support/patterns.hpp"

namespace cobaltine::testing {
namespace {

const double retry_pause = std::chrono::duration<double>(10 * clock_tick).count();

std::string pattern(std::size_t n) { return byte_pattern(n, 37, 5); }

struct WriteLine {
    int address;
    int data;
    double at;
};

// The "W" lines of the last run, in order. One-byte addresses are completed with the block
// of the "C" before them.
std::vector<WriteLine> writes(const DeviceRig& dev, bool two_byte) {
    std::vector<WriteLine> result;
    const std::vector<std::string> lines = dev.run_log();
    const std::vector<double> times = dev.run_times();
    int block = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.starts_with("43 ")) block = (std::stoi(l.substr(3, 2), nullptr, 16) - 0xA0) / 2;
        if (!l.starts_with("57 ")) continue;
        const int low = std::stoi(l.substr(3, 2), nullptr, 16);
        const int high = two_byte ? std::stoi(l.substr(6, 2), nullptr, 16) : block;
        const int data = std::stoi(l.substr(two_byte ? 9 : 6, 2), nullptr, 16);
        result.push_back({high * 256 + low, data, times[i]});
    }
    return result;
}

struct WriteCase {
    const char* name;
    char command;
    DeviceSetup setup;
    std::string buffer;
    const char* row7;
    const char* row8;
    const char* row9;
    const char* counter;
    std::map<int, int> attempts;  // at these addresses; one at every other address written
};

TEST(WriteCommands, WriteCheckRetryAndReport) {
    const std::string p256 = pattern(256);
    const WriteCase cases[] = {
        {"program 24C02", 'P', {.type = DeviceType::c24c02}, p256, "Done.", "", "", "00FF", {}},
        {"program 24C00", 'P', {.type = DeviceType::c24c00}, pattern(16), "Done.", "", "", "000F", {}},
        {"program a short buffer", 'P', {.type = DeviceType::c24c02}, pattern(100), "Done.", "", "", "00FF", {}},
        {"program with flaky cells",
         'P',
         {.type = DeviceType::c24c02, .box_options = "flaky=0x20:1;0x21:2;0x80:2"},
         p256,
         "Done.",
         "",
         "",
         "00FF",
         {{0x20, 2}, {0x21, 3}, {0x80, 3}}},
        {"program a stuck cell",
         'P',
         {.type = DeviceType::c24c02, .box_options = "stuck=0x10:0x00"},
         p256,
         "Error",
         "Read:0 Expected:55",
         "Write error in --->",
         "0010",
         {{0x10, 3}}},
        {"program a 24C04, flaky at 256",
         'P',
         {.type = DeviceType::c24c04, .box_options = "flaky=256:2"},
         pattern(512),
         "Done.",
         "",
         "",
         "01FF",
         {{256, 3}}},
        {"program a 24C32, stuck at 0ABCh",
         'P',
         {.type = DeviceType::c24c32, .box_options = "stuck=0xABC:0xE7"},
         pattern(4096),
         "Error",
         "Read:E7 Expected:31",
         "Write error in --->",
         "0ABC",
         {{0xABC, 3}}},
        {"erase 24C02", 'E', {.type = DeviceType::c24c02, .chip = p256}, p256, "Done.", "", "", "00FF", {}},
        {"erase with flaky cells",
         'E',
         {.type = DeviceType::c24c02, .box_options = "flaky=0:2;0xFF:1"},
         p256,
         "Done.",
         "",
         "",
         "00FF",
         {{0, 3}, {0xFF, 2}}},
        {"erase a cell stuck at 00h",
         'E',
         {.type = DeviceType::c24c02, .box_options = "stuck=0:0"},
         p256,
         "",
         "",
         "Error in   ------>",
         "0000",
         {{0, 3}}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig dev(c.setup);
        dev.rig.set_buffer(c.buffer);
        const std::string chip_before = dev.chip();
        dev.run(std::string(1, c.command));

        const bool program = c.command == 'P';
        const bool two_byte = device_type_info(c.setup.type).addressing == AddressingClass::two_byte;
        const int stop = std::stoi(c.counter, nullptr, 16);
        std::vector<WriteLine> expected;
        for (int a = 0; a <= stop; ++a) {
            const auto index = static_cast<std::size_t>(a);
            const int data = !program                  ? 0xFF
                             : index < c.buffer.size() ? static_cast<unsigned char>(c.buffer[index])
                                                       : 0;
            const auto n = c.attempts.find(a);
            for (int k = 0; k < (n == c.attempts.end() ? 1 : n->second); ++k) expected.push_back({a, data, 0});
        }
        const std::vector<WriteLine> actual = writes(dev, two_byte);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].address, expected[i].address) << "write " << i;
            EXPECT_EQ(actual[i].data, expected[i].data) << "write " << i;
        }
        const std::vector<std::string> log = dev.run_log();
        EXPECT_EQ(log.at(0), sent('N').answer('N'));
        EXPECT_EQ(log.at(1), sent('C', 0xA0).no_answer());
        // Every block select goes out once, when its block is first reached.
        std::vector<std::string> selects;
        for (const std::string& l : log)
            if (l.starts_with("43 ")) selects.push_back(l);
        EXPECT_EQ(selects.size(), two_byte ? 1u : static_cast<std::size_t>(stop / 256 + 1));

        EXPECT_EQ(dev.status(6), program ? "Writing..." : "Erasing...");
        EXPECT_EQ(dev.status(7), c.row7);
        EXPECT_EQ(dev.status(8), c.row8);
        EXPECT_EQ(dev.status(9), c.row9);
        EXPECT_EQ(dev.counter(), c.counter);
        ASSERT_EQ(dev.rig.tones.tones.size(), 1u);
        EXPECT_EQ(dev.rig.tones.tones[0].frequency, 900);
        EXPECT_EQ(dev.rig.terminal.keys_left(), 0u);
        EXPECT_EQ(dev.rig.buffer(), c.buffer);  // only ever read

        if (std::string(c.row7) == "Done.") {
            std::string image = program ? c.buffer : std::string();
            image.resize(static_cast<std::size_t>(dev.end_address() + 1), program ? '\0' : '\xFF');
            EXPECT_EQ(dev.chip(), image);
        } else {
            // Confirmed bytes below the failing address, the old contents above it.
            const auto failing = static_cast<std::size_t>(stop);
            const std::string chip = dev.chip();
            EXPECT_EQ(chip.substr(failing + 1), chip_before.substr(failing + 1));
        }
    }
}

TEST(WriteCommands, ANoLongerAnsweringBoxGivesFFFFFFFFOverTheCounterFrame) {
    DeviceRig dev({.type = DeviceType::c24c02, .box_options = DeviceRig::drop_after_run_commands(1)});
    dev.rig.set_buffer(std::string("\x5A", 1));
    dev.run("P");
    EXPECT_EQ(dev.status(7), "Error");
    EXPECT_EQ(dev.rig.console.screen().row_codes(8).substr(50), "Read:FFFFFFFF Expected:5ANTER\xB3");
    EXPECT_EQ(dev.status(9), "Write error in --->");
    EXPECT_EQ(dev.counter(), "0000");
    EXPECT_EQ(writes(dev, false).size(), 3u);
}

struct PauseCase {
    const char* name;
    char command;
    std::string box_options;
    int address;
    int attempts;
    int pauses;  // the pauses the run leaves behind it; the Beep waits for their end
};

// The first repeat goes out at once; every later pause waits for the one before it, and the
// closing Beep for the last one.
TEST(WriteCommands, RetryPausesOnTheVirtualClock) {
    const PauseCase cases[] = {
        {"program, stuck", 'P', "stuck=0x42:0x00", 0x42, 3, 3},
        {"program, confirmed at the third attempt", 'P', "flaky=0x42:2", 0x42, 3, 2},
        {"program, confirmed at the second attempt", 'P', "flaky=0x42:1", 0x42, 2, 1},
        {"erase, stuck", 'E', "stuck=0x42:0x00", 0x42, 3, 3},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig dev({.type = DeviceType::c24c02, .box_options = c.box_options});
        dev.rig.set_buffer(pattern(256));
        dev.run(std::string(1, c.command));

        std::vector<double> times;
        for (const WriteLine& w : writes(dev, false))
            if (w.address == c.address) times.push_back(w.at);
        ASSERT_EQ(times.size(), static_cast<std::size_t>(c.attempts));
        const double t = times[0];
        EXPECT_NEAR(times[1], t, 1e-6);
        if (c.attempts == 3) {
            EXPECT_NEAR(times[2], t + retry_pause, 1e-6);
        }
        // The Beep starts when the last pause has run out; the key wait takes no time.
        EXPECT_NEAR(dev.seconds(), t + c.pauses * retry_pause, 1e-6);
    }
}

}  // namespace
}  // namespace cobaltine::testing
