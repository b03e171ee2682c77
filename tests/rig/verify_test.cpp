// Verify: the device against the buffer, with its own retry count, the FFh ahead of each
// block select, and its report.
#include <gtest/gtest.h>

#include <string>

#include "services/clock.hpp"
#include "support/device_rig.hpp"
#include "support/log_line.hpp"
#include "support/patterns.hpp"

namespace cobaltine::testing {
namespace {

const double retry_pause = std::chrono::duration<double>(10 * clock_tick).count();

std::string pattern(std::size_t n) { return byte_pattern(n, 53, 11); }

std::string changed_at(std::string s, std::size_t address) {
    s[address] = static_cast<char>(~s[address]);
    return s;
}

// The reads of address a in the last run (their log lines), and the times they went out.
std::vector<double> reads_at(const DeviceRig& dev, const std::string& read_line_start) {
    std::vector<double> times;
    const std::vector<std::string> lines = dev.run_log();
    const std::vector<double> at = dev.run_times();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(read_line_start)) times.push_back(at[i]);
    return times;
}

struct VerifyCase {
    const char* name;
    DeviceSetup setup;
    std::string buffer;
    int last_address;  // read in order from 0 up to here, each once except the failing one
    int reads_of_last;
    const char* row7;
    const char* row8;
    const char* counter;
};

TEST(Verify, ComparesEveryAddressAndStopsAtTheFirstThatFails) {
    const std::string p256 = pattern(256);
    const std::string p1k = pattern(1024);
    const VerifyCase cases[] = {
        {"equal 24C02", {.type = DeviceType::c24c02, .chip = p256}, p256, 255, 1, "Ok.", "", "00FF"},
        {"equal 24C08, FFh before each block select",
         {.type = DeviceType::c24c08, .chip = p1k},
         p1k,
         1023,
         1,
         "Ok.",
         "",
         "03FF"},
        {"a difference at 0",
         {.type = DeviceType::c24c02, .chip = p256},
         changed_at(p256, 0),
         0,
         2,
         "Fail.",
         "Read:B Expected:F4",
         "0000"},
        {"a difference at 5",
         {.type = DeviceType::c24c02, .chip = p256},
         changed_at(p256, 5),
         5,
         3,
         "Fail.",
         "Read:14 Expected:EB",
         "0005"},
        {"a difference at 300 of a 24C08",
         {.type = DeviceType::c24c08, .chip = p1k},
         changed_at(p1k, 300),
         300,
         3,
         "Fail.",
         "Read:27 Expected:D8",
         "012C"},
        {"right at the second read of 0",
         {.type = DeviceType::c24c02, .box_options = "flaky=0:1", .chip = p256},
         p256,
         255,
         1,
         "Ok.",
         "",
         "00FF"},
        {"right at the third read of 7",
         {.type = DeviceType::c24c02, .box_options = "flaky=7:2", .chip = p256},
         p256,
         255,
         1,
         "Ok.",
         "",
         "00FF"},
        {"a short buffer expects 00h beyond its end",
         {.type = DeviceType::c24c02, .chip = p256.substr(0, 40) + std::string(216, '\0')},
         p256.substr(0, 40),
         255,
         1,
         "Ok.",
         "",
         "00FF"},
        {"no answer at all",
         {.type = DeviceType::c24c02, .box_options = DeviceRig::drop_after_run_commands(1), .chip = p256},
         p256,
         0,
         2,
         "Fail.",
         "Read:FFFFFFFF Expected:B",
         "0000"},
        {"after an erase", {.type = DeviceType::c24c02}, p256, 0, 2, "Fail.", "Read:FF Expected:B", "0000"},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig dev(c.setup);
        dev.rig.set_buffer(c.buffer);
        dev.run("V");

        const bool silent = c.setup.box_options.starts_with("drop");
        std::vector<std::string> expected{sent('N').answer('N'), sent('C', 0xA0).no_answer()};
        for (std::string& line : read_pass_lines(c.setup.type, c.setup.chip, 0, c.last_address, true))
            expected.push_back(std::move(line));
        if (silent) expected.back() = sent('R', 0x00).no_answer();
        for (int k = 1; k < c.reads_of_last; ++k) expected.push_back(expected.back());
        // The flaky cells' wrong answers come first, each followed by the read that agrees.
        std::vector<std::string> log = dev.run_log();
        if (c.setup.box_options.starts_with("flaky")) {
            const std::string cell = c.setup.box_options.substr(6, 1);
            const int address = std::stoi(cell);
            const auto byte = static_cast<unsigned char>(c.buffer[static_cast<std::size_t>(address)]);
            const std::string right = read_at(c.setup.type, address).answer(byte);
            const std::string wrong = read_at(c.setup.type, address).answer(~byte);
            const auto at = std::find(expected.begin(), expected.end(), right);
            ASSERT_NE(at, expected.end());
            expected.insert(at, c.setup.box_options.ends_with(":2") ? 2 : 1, wrong);
        }
        EXPECT_EQ(log, expected);

        EXPECT_EQ(dev.status(6), "Verifying...");
        EXPECT_EQ(dev.status(7), c.row7);
        EXPECT_EQ(dev.rig.console.screen().row_codes(8).substr(50, std::string(c.row8).size()), c.row8);
        EXPECT_EQ(dev.status(9), std::string(c.row7) == "Ok." ? "" : "First error :  --->");
        EXPECT_EQ(dev.counter(), c.counter);
        ASSERT_EQ(dev.rig.tones.tones.size(), 1u);
        EXPECT_EQ(dev.rig.terminal.keys_left(), 0u);
        EXPECT_EQ(dev.rig.buffer(), c.buffer);
        EXPECT_EQ(dev.chip().substr(0, c.setup.chip.size()), c.setup.chip);  // nothing written
    }
}

TEST(Verify, TheTwentyFourCZeroEightSendsFFhAheadOfEachBlockSelect) {
    const std::string p1k = pattern(1024);
    DeviceRig dev({.type = DeviceType::c24c08, .chip = p1k});
    dev.rig.set_buffer(p1k);
    dev.run("V");
    std::vector<std::string> around;
    for (const std::string& l : dev.run_log())
        if (!l.starts_with("52 ")) around.push_back(l);
    EXPECT_EQ(around, (std::vector<std::string>{sent('N').answer('N'), sent('C', 0xA0).no_answer(),
                                                sent(0xFF).no_answer(), sent('C', 0xA2).no_answer(),
                                                sent(0xFF).no_answer(), sent('C', 0xA4).no_answer(),
                                                sent(0xFF).no_answer(), sent('C', 0xA6).no_answer()}));
}

struct VerifyPauseCase {
    const char* name;
    std::size_t address;
    int reads;
    std::vector<double> offsets;  // of the reads of that address, in retry pauses from the first
    int pauses_before_beep;
};

TEST(Verify, RetryPausesOnTheVirtualClock) {
    const VerifyPauseCase cases[] = {
        {"address 0: two reads", 0, 2, {0, 0}, 2},
        {"address 5: three reads", 5, 3, {0, 0, 1}, 3},
    };
    for (const VerifyPauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p256 = pattern(256);
        DeviceRig dev({.type = DeviceType::c24c02, .chip = p256});
        dev.rig.set_buffer(changed_at(p256, c.address));
        dev.run("V");
        const std::vector<double> times = reads_at(dev, "52 " + hex2(static_cast<int>(c.address)) + " ");
        ASSERT_EQ(times.size(), static_cast<std::size_t>(c.reads));
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], times[0] + c.offsets[i] * retry_pause, 1e-6) << "read " << i;
        EXPECT_NEAR(dev.seconds(), times[0] + c.pauses_before_beep * retry_pause, 1e-6);
    }
}

}  // namespace
}  // namespace cobaltine::testing
