// The line-noise proxy itself, without faults: the command line through it against both
// fast boxes. It must carry every pass whole, at the line rate the program sets (the fast
// link holds only when the box's side follows the program's rate), so that whatever goes
// wrong under a fault plan is the fault's doing, never the instrument's.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/box_server.hpp"
#include "support/noise_pass.hpp"
#include "support/patterns.hpp"

namespace cobaltine::testing {
namespace {

struct CleanCase {
    const char* name;
    bool firmware;
    PassCommand command;
    const char* type;
    const char* port_options;
    std::string chip;
    std::string image;
    const char* link;  // the link the JSON names; erase prints none
};

void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.name; }

std::string with_byte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

const CleanCase clean_cases[] = {
    {"read_24c16_at_250000", false, PassCommand::read, "24c16", ",fast=250000", byte_pattern(2048, 7, 3), "", "fast"},
    {"program_24c64", false, PassCommand::program, "24c64", "", std::string(8192, '\xFF'), byte_pattern(8192, 13, 1),
     "fast"},
    {"verify_three_differences", false, PassCommand::verify, "24c02", "",
     with_byte(with_byte(with_byte(byte_pattern(256, 1), 0, 9), 0x80, 9), 0xFF, 9), byte_pattern(256, 1), "fast"},
    {"blank_not_blank_at_the_end", false, PassCommand::blank, "24c04", "", with_byte(std::string(512, '\xFF'), 511, 0),
     "", "fast"},
    {"plain_read", false, PassCommand::read, "24c01", ",fast=off", byte_pattern(128, 3), "", "plain"},
    {"firmware_read_24c16", true, PassCommand::read, "24c16", ",fast=500000", byte_pattern(2048, 5, 2), "", "fast"},
    {"firmware_erase_24c02", true, PassCommand::erase, "24c02", "", byte_pattern(256, 1), "", nullptr},
};

class NoiseProxyCleanLine : public ::testing::TestWithParam<CleanCase> {};

TEST_P(NoiseProxyCleanLine, CarriesThePassWhole) {
    const CleanCase& c = GetParam();
    if (c.firmware && !avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    NoisePass pass;
    pass.firmware = c.firmware;
    pass.command = c.command;
    pass.type = c.type;
    pass.port_options = c.port_options;
    pass.chip = c.chip;
    pass.image = c.image;
    const NoiseResult result = run_noise_pass(pass);
    EXPECT_EQ(result.verdict.outcome, NoiseOutcome::right)
        << outcome_name(result.verdict.outcome) << ": " << result.verdict.why << "\n"
        << result.err;
    if (c.link) {
        EXPECT_NE(result.out.find(std::string("\"link\": \"") + c.link + "\""), std::string::npos) << result.out;
    }
    EXPECT_EQ(result.faults, "");
}

INSTANTIATE_TEST_SUITE_P(Passes, NoiseProxyCleanLine, ::testing::ValuesIn(clean_cases),
                         [](const ::testing::TestParamInfo<CleanCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace cobaltine::testing
