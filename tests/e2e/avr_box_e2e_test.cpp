// The real program in a pseudo-terminal against the firmware in simulation
// (cobaltine-avr-box), side by side with the same program against the emulator
// (cobaltine-box): every step is typed into both, and the firmware's run must reach the
// very screen that the emulator's run shows. Both boxes run unpaced (timing=fast); the
// wire-timed figures are the benchmark's.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../../firmware/firmware_text.h"
#include "support/box_server.hpp"
#include "support/e2e_harness.hpp"
#include "support/program_under_test.hpp"
#include "support/status_area.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::e2e {
namespace {

std::string hex4(std::size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04zX", value);
    return text;
}

// The screen but the prompt's row: its echo of the typed choice depends on when the keys
// arrive, not on the box.
std::string screen_but_prompt(const PtySession& p) {
    std::string text;
    for (int row = 1; row <= p.rows(); ++row)
        if (row != 22) text += std::to_string(row) + "|" + p.row_text(row) + "\n";
    return text;
}

struct Step {
    std::string keys;
    std::string what;
    std::function<bool(const PtySession&)> done;  // on the emulator's screen
};

Step menu_step(std::string keys, std::string what) { return {std::move(keys), std::move(what), at_menu}; }

// A device command at its end: its progress word on row 6, the text on the given row (7 for
// the result, 9 for the line that follows a failure) and the counter at the last address it
// reached. The rows keep the previous command's words until they are written over, and the
// counter may be drawn after the report, so all three are needed to know the screen is done;
// the terminal may still be drawing the rows below the box, so the menu's last row must be in.
Step report_step(char command, std::string progress, int row, std::string text, std::size_t counter) {
    return {std::string(1, command) + "\r", progress + " then " + text,
            [progress, row, text, counter = hex4(counter) + "h"](const PtySession& p) {
                return status_starts(p, 6, progress) && status_starts(p, row, text) &&
                       p.row_text(9).find(counter) != std::string::npos && p.row_text(18) == "  Q. Quit";
            }};
}

Step back_to_menu() { return menu_step(" ", "the menu"); }

std::vector<Step> type_and_load(char key, const std::string& type_name) {
    return {
        {"t\r", "the type prompt",
         [](const PtySession& p) { return p.contains("6. 24C16 (2Kx8)") && p.row_text(21).starts_with("  └"); }},
        {std::string(1, key), "the menu with the type",
         [type_name](const PtySession& p) { return at_menu(p) && p.row_text(3).ends_with("* Type: " + type_name); }},
        {"2\r", "the file prompt", [](const PtySession& p) { return p.contains("File name:"); }},
        {"image.bin\r", "the end of the load", [](const PtySession& p) { return p.contains("End address:"); }},
        back_to_menu()};
}

// Types the steps into the program against the emulator and into the program against the
// firmware, and holds the firmware's screens to the emulator's.
void run_side_by_side(const std::string& chip_options, const std::string& image, const std::vector<Step>& steps) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    TempDir emulator_dir, avr_dir;
    emulator_dir.write("image.bin", image);
    avr_dir.write("image.bin", image);
    // An empty socket has no image to keep.
    const bool with_chip = chip_options.find("chip=none") == std::string::npos;
    const auto image_option = [with_chip](const TempDir& dir) {
        return with_chip ? ",image=" + dir.file("chip.bin") : std::string();
    };
    // The emulator speaks the fast link as the firmware does.
    testing::BoxServerProcess emulator_box(std::string("timing=fast,fast,version=") + COBALTINE_FIRMWARE_TEXT + "," +
                                           chip_options + image_option(emulator_dir));
    testing::BoxServerProcess avr_box(testing::avr_box(), "timing=fast," + chip_options + image_option(avr_dir));
    PtySession emulator(cobaltine_in(emulator_dir.str(), emulator_box.slave_path()));
    PtySession avr(cobaltine_in(avr_dir.str(), avr_box.slave_path()));

    ASSERT_TRUE(emulator.wait_until("the menu", at_menu));
    ASSERT_TRUE(avr.wait_until("the menu with the firmware's text", [](const PtySession& p) {
        return at_menu(p) && p.row_text(2) == std::string("Firmware v") + COBALTINE_FIRMWARE_TEXT;
    }));
    for (const Step& step : steps) {
        emulator.send(step.keys);
        ASSERT_TRUE(emulator.wait_until(step.what, step.done, std::chrono::seconds(30)));
        const std::string expected = screen_but_prompt(emulator);
        avr.send(step.keys);
        ASSERT_TRUE(avr.wait_until(
            "the emulator's screen with " + step.what + ":\n" + expected,
            [&](const PtySession& p) { return screen_but_prompt(p) == expected; }, std::chrono::seconds(60)));
    }
    quit_cleanly(emulator);
    quit_cleanly(avr);
    emulator_box.stop();
    avr_box.stop();
    if (with_chip) {
        EXPECT_EQ(avr_dir.read("chip.bin"), emulator_dir.read("chip.bin"));
    }
}

std::string pattern(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

struct ChipCase {
    const char* chip;  // box option
    char key;          // in the type menu
    const char* type_name;
    std::size_t size;
    friend void PrintTo(const ChipCase& c, std::ostream* os) { *os << c.type_name; }
};

class AvrBoxEndToEnd : public ::testing::TestWithParam<ChipCase> {};

// T, B on the blank chip, P, V, B again, D to the end, R, E and B once more.
TEST_P(AvrBoxEndToEnd, DeviceCommandsShowTheEmulatorsScreens) {
    const ChipCase& c = GetParam();
    std::vector<Step> steps = type_and_load(c.key, c.type_name);
    const std::string last_row = hex4(c.size - 16) + " - ";
    const std::size_t end = c.size - 1;
    const std::vector<Step> commands = {
        report_step('b', "Checking...", 7, "Device is blank.", end),
        back_to_menu(),
        report_step('p', "Writing...", 7, "Done.", end),
        back_to_menu(),
        report_step('v', "Verifying...", 7, "Ok.", end),
        back_to_menu(),
        report_step('b', "Checking...", 9, "First error", 0),
        back_to_menu(),
        {"d\r", "the whole dump",
         [last_row](const PtySession& p) {
             for (int row = 1; row <= p.rows(); ++row)
                 if (p.row_text(row).starts_with(last_row) && p.row_text(row).size() > 57) return true;
             return false;
         }},
        back_to_menu(),
        report_step('r', "Reading...", 7, "Done.", end),
        back_to_menu(),
        report_step('e', "Erasing...", 7, "Done.", end),
        back_to_menu(),
        report_step('b', "Checking...", 7, "Device is blank.", end),
        back_to_menu(),
    };
    steps.insert(steps.end(), commands.begin(), commands.end());
    run_side_by_side(std::string("chip=") + c.chip, pattern(c.size), steps);
}

INSTANTIATE_TEST_SUITE_P(Chips, AvrBoxEndToEnd,
                         ::testing::Values(ChipCase{"24c02", '3', "24C02", 256}, ChipCase{"24c16", '6', "24C16", 2048},
                                           ChipCase{"24c64", '8', "24C64", 8192}),
                         [](const ::testing::TestParamInfo<ChipCase>& p) { return std::string(p.param.type_name); });

struct FaultCase {
    const char* name;
    const char* options;
    int blank_row;  // the blank check's last line and counter
    const char* blank_text;
    std::size_t blank_counter;
    std::size_t fault_address;  // where Program and Verify fail
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class AvrBoxFaults : public ::testing::TestWithParam<FaultCase> {};

// A stuck cell or an empty socket: the same reports as the emulator gives.
TEST_P(AvrBoxFaults, ReportsAsTheEmulator) {
    std::vector<Step> steps = type_and_load('3', "24C02");
    const FaultCase& c = GetParam();
    const std::vector<Step> commands = {report_step('b', "Checking...", c.blank_row, c.blank_text, c.blank_counter),
                                        back_to_menu(),
                                        report_step('p', "Writing...", 9, "Write error in", c.fault_address),
                                        back_to_menu(),
                                        report_step('v', "Verifying...", 9, "First error", c.fault_address),
                                        back_to_menu(),
                                        report_step('r', "Reading...", 7, "Done.", 255),
                                        back_to_menu()};
    steps.insert(steps.end(), commands.begin(), commands.end());
    run_side_by_side(c.options, pattern(256), steps);
}

INSTANTIATE_TEST_SUITE_P(Faults, AvrBoxFaults,
                         ::testing::Values(FaultCase{"StuckCell", "chip=24c02,stuck=0x10:0x00", 9, "First error", 0x10,
                                                     0x10},
                                           // An empty socket reads as the idle bus, FFh: blank.
                                           FaultCase{"EmptySocket", "chip=none", 7, "Device is blank.", 255, 0}),
                         [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace cobaltine::e2e
