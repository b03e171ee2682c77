// The fast link through the real terminal code: the program sets the line rate of the
// pseudo-terminal of cobaltine-box (250000 goes by number), and the box hears it there.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "support/log_line.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

// COM1 and COM2 lead nowhere of this machine's, whatever the test's environment holds.
const std::vector<std::pair<std::string, std::string>> no_ports{{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}};

struct Case {
    const char* name;
    bool firmware;            // the firmware in simulation, else the emulator
    const char* box_options;  // besides the chip, its image and the log
    const char* port_option;
    std::string enter;  // the "X" in the box log
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FastLinkE2e : public ::testing::TestWithParam<Case> {};

TEST_P(FastLinkE2e, AReadAndAProgramGoOverTheFastLink) {
    const Case& c = GetParam();
    if (c.firmware && !avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    TempDir dir;
    const std::string data = byte_pattern(2048, 7, 3);
    dir.write("chip.bin", data);
    dir.write("image.bin", byte_pattern(2048, 13, 1));
    BoxServerProcess box(
        c.firmware ? avr_box() : emulator_box(),
        std::string(c.box_options) + ",chip=24c16,image=" + dir.file("chip.bin") + ",log=" + dir.file("box.log"));
    const std::string port = box.slave_path() + c.port_option;
    const CommandOutcome read =
        run_command(e2e::bin_path("cobaltine"),
                    {"read", dir.file("out.bin"), "-p", port, "-t", "24c16", "--json", "-q", "--force"}, no_ports);
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("\"link\": \"fast\""), std::string::npos) << read.out;
    EXPECT_EQ(dir.read("out.bin"), data);
    const CommandOutcome program =
        run_command(e2e::bin_path("cobaltine"),
                    {"program", dir.file("image.bin"), "-p", port, "-t", "24c16", "-q", "--force"}, no_ports);
    ASSERT_EQ(program.status, 0) << program.err;
    box.stop();
    EXPECT_EQ(dir.read("chip.bin"), byte_pattern(2048, 13, 1));
    // Each line: the time, then what the box took. --force: the passes' own traffic, without the
    // type check's plain reads ahead of it.
    std::istringstream log(dir.read("box.log"));
    int enters = 0;
    for (std::string line; std::getline(log, line);) {
        const std::string taken = line.substr(line.find(' ') + 1);
        enters += taken == c.enter ? 1 : 0;
        EXPECT_FALSE(taken.starts_with("52 ") || taken.starts_with("57 ")) << "a plain command went out: " << line;
    }
    EXPECT_EQ(enters, 3);  // the read, and program's backup read and its write
}

INSTANTIATE_TEST_SUITE_P(Boxes, FastLinkE2e,
                         // The box's answer to the enter: the whole enter and its CRC (it was "X" and the rate code).
                         ::testing::Values(Case{"emulator_250000", false, "fast,timing=wire", ",fast=250000",
                                                sent('X', 0x01, 0x00).answer('X', 0x01, 0x00, 0xC4, 0x5E)},
                                           Case{"emulator_1000000", false, "fast,timing=wire", "",
                                                sent('X', 0x03, 0x00).answer('X', 0x03, 0x00, 0xA2, 0x3C)},
                                           Case{"firmware_1000000", true, "timing=fast", "",
                                                sent('X', 0x03, 0x00).answer('X', 0x03, 0x00, 0xA2, 0x3C)}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace cobaltine::testing
