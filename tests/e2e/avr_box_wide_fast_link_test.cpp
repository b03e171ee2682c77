// The types past 24C256 through the firmware in simulation on the fast link: the real program
// programs, verifies, reads, erases and blank-checks a whole 24C512, 24CM01 and 24CM02 from a
// random image in frames of the type's mode, and the file read back is the image. Each type
// takes tens of seconds, so each is a test of its own that ctest runs beside the others.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "support/log_line.hpp"
#include "support/temp_dir.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::testing {
namespace {

// COM1 and COM2 lead nowhere of this machine's, whatever the test's environment holds.
const std::vector<std::pair<std::string, std::string>> no_ports{{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}};

// A pass through the simulated firmware is slow beside the real box; this only bounds a hang.
constexpr std::chrono::minutes pass_limit{4};

struct WideType {
    const char* name;
    std::size_t size;
    std::uint8_t mode;  // the enter's mode byte, as "T"
};

void PrintTo(const WideType& t, std::ostream* out) { *out << t.name; }

class AvrBoxWideFastLink : public ::testing::TestWithParam<WideType> {};

TEST_P(AvrBoxWideFastLink, ProgramVerifyReadEraseBlankOverTheWholeChip) {
    if (!avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    const WideType& t = GetParam();
    TempDir dir;
    std::mt19937 random(static_cast<unsigned>(t.size));
    std::string data(t.size, '\0');
    for (char& byte : data) byte = static_cast<char>(random() & 0xFFU);
    dir.write("image.bin", data);
    dir.write("chip.bin", std::string(t.size, '\xFF'));
    BoxServerProcess box(avr_box(), "timing=fast,chip=" + std::string(t.name) + ",image=" + dir.file("chip.bin") +
                                        ",log=" + dir.file("box.log"));
    const auto pass = [&](std::vector<std::string> arguments) {
        // --force: the passes' own traffic, without the type check's plain reads ahead of it.
        arguments.insert(arguments.end(), {"-p", box.slave_path(), "-t", t.name, "-q", "--json", "--force"});
        CommandProcess run(e2e::bin_path("cobaltine"), arguments, no_ports);
        const CommandOutcome outcome = run.finish(pass_limit);
        EXPECT_EQ(outcome.status, 0) << arguments[0] << ": " << outcome.err;
        EXPECT_NE(outcome.out.find("\"link\": \"fast\""), std::string::npos) << outcome.out;
    };
    pass({"program", dir.file("image.bin")});
    pass({"verify", dir.file("image.bin")});
    pass({"read", dir.file("back.bin")});
    EXPECT_EQ(dir.read("back.bin"), data);
    pass({"erase"});
    pass({"blank"});
    EXPECT_EQ(box.stop(), 0);
    EXPECT_EQ(dir.read("chip.bin"), std::string(t.size, '\xFF'));

    // Every pass entered in the type's mode and sent no plain read or write; program and erase
    // enter twice, first to read the old contents for their backups.
    const std::string enter{'X', static_cast<char>(wire::rate_code_1m), static_cast<char>(t.mode)};
    const std::string entered = LogLine(enter).answer(wire::enter_answer(enter));
    std::istringstream log(dir.read("box.log"));
    int enters = 0;
    for (std::string line; std::getline(log, line);) {
        const std::string taken = line.substr(line.find(' ') + 1);
        enters += taken == entered ? 1 : 0;
        EXPECT_FALSE(taken.starts_with("52 ") || taken.starts_with("57 ")) << "a plain command went out: " << line;
    }
    EXPECT_EQ(enters, 7);
}

INSTANTIATE_TEST_SUITE_P(Types, AvrBoxWideFastLink,
                         ::testing::Values(WideType{"24c512", 65536, wire::two_byte_mode},
                                           WideType{"24cm01", 131072, wire::wide_mode},
                                           WideType{"24cm02", 262144, wire::wide_mode}),
                         [](const ::testing::TestParamInfo<WideType>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace cobaltine::testing
