// Single faults on the line between the command line and a fast box, each at a fixed place,
// through cobaltine-noise-proxy. Whatever the fault, a pass must end right or fail plainly:
// never exit 0 with wrong data, report a false difference, write the chip during a
// read-only pass, or run past its deadline.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/box_server.hpp"
#include "support/noise_pass.hpp"
#include "support/patterns.hpp"

namespace cobaltine::testing {
namespace {

// The fallback, then a fault.
std::vector<std::string> after_fallback(const std::string& fault) {
    std::vector<std::string> plan = fall_back_faults;
    plan.push_back(fault);
    return plan;
}

struct NoiseCase {
    const char* name;
    PassCommand command;
    const char* type;
    std::string chip;
    std::string image;
    std::vector<std::string> faults;
    int kill_at_fault = 0;  // a first run is killed once the proxy has made so many faults
};

void PrintTo(const NoiseCase& c, std::ostream* out) { *out << c.name; }

const NoiseCase cases[] = {
    // The enter's mode byte 01h arrives as 00h: the box serves the frames in one-byte addressing.
    {"enter_mode_byte_flipped",
     PassCommand::read,
     "24c32",
     byte_pattern(4096, 7, 3),
     "",
     {"flip,aim=enter,offset=2,mask=0x01"}},
    // Strays inside "X 03 00": the box refuses the enter and takes "W 03 00" as a plain write.
    {"strays_inside_the_enter",
     PassCommand::read,
     "24c02",
     byte_pattern(256, 5, 1),
     "",
     {"insert,aim=enter,offset=1,values=0x00;0x00;0x57"}},
    // After a fallback, a stray inside a plain "W": "W 10 80" writes 80h at 0010h, done before.
    {"stray_inside_a_plain_w", PassCommand::program, "24c02", std::string(256, '\xFF'), byte_pattern(256, 3, 0x40),
     after_fallback("insert,aim=plain_w,nth=129,offset=1,values=0x10")},
    // After a fallback, the "C" A2h before address 0100h is lost: that block goes into block 0.
    {"lost_block_select_after_a_fallback", PassCommand::program, "24c04", std::string(512, '\xFF'),
     byte_pattern(512, 7, 1), after_fallback("drop,aim=plain_w,nth=256,offset=3,count=2")},
    // After a fallback, six strays after an "R" are three more "R"s, answered before the next.
    {"strays_after_a_plain_r", PassCommand::read, "24c02", byte_pattern(256, 1, 0), "",
     after_fallback("insert,aim=plain_r,nth=32,offset=2,values=0x52;0x90;0x52;0x91;0x52;0x92")},
    // A stray byte arrives before the hello F1h, which comes 50 ms behind it.
    {"stray_before_the_hello",
     PassCommand::read,
     "24c02",
     byte_pattern(256, 1, 0),
     "",
     {"insert,aim=hello,values=0x00", "delay,aim=hello,ms=50"}},
    // A run killed while an answer is on its way (after a fallback); the next run finds that
    // answer waiting behind its first byte, before the hello. After a fallback the box now
    // answers no plain "R": the answer held back is that of the enter at 9600.
    {"stale_answer_after_a_kill", PassCommand::read, "24c16", byte_pattern(2048, 1, 0x10), "",
     after_fallback("late,aim=enter_answer,nth=3"), 3},
    // No fault at all: a Verify against a chip that differs at every address.
    {"verify_differs_everywhere",
     PassCommand::verify,
     "24c02",
     byte_pattern(256, 1, 0),
     byte_pattern(256, 1, 0x80),
     {}},
    // The hello arrives damaged, then the first plain answer too: taken for another box, ours
    // would be read with the plain commands, which carry no check.
    {"hello_flipped",
     PassCommand::blank,
     "24c00",
     std::string(16, '\xFF'),
     "",
     {"flip,aim=hello,nth=1,mask=0x08", "flip,aim=plain_r_answer,nth=1,mask=0x80"}},
    // Three bytes in a row flipped from the hello on: the hello, the hello asked again, and
    // the first plain answer.
    {"hello_flipped_twice", PassCommand::read, "24c01", byte_pattern(128, 1, 0xCA), "", {"flip,aim=hello,count=3"}},
    // The box stops for good in the middle of the first block's reply.
    {"box_stops_for_good",
     PassCommand::read,
     "24c02",
     byte_pattern(256, 1, 0),
     "",
     {"cut,at=100,dir=to_program,ms=forever"}},
};

class LineNoise : public ::testing::TestWithParam<std::tuple<NoiseCase, bool>> {};

TEST_P(LineNoise, EndsRightOrFailsPlainly) {
    const auto& [c, firmware] = GetParam();
    if (firmware && !avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    NoisePass pass;
    pass.firmware = firmware;
    pass.command = c.command;
    pass.type = c.type;
    pass.chip = c.chip;
    pass.image = c.image;
    pass.faults = c.faults;
    pass.kill_at_fault = c.kill_at_fault;
    const NoiseResult result = run_noise_pass(pass);
    const NoiseOutcome outcome = result.verdict.outcome;
    EXPECT_TRUE(outcome == NoiseOutcome::right || outcome == NoiseOutcome::failed_plainly)
        << pass_text(pass) << "\n"
        << outcome_name(outcome) << ": " << result.verdict.why << "\nfaults made:\n"
        << result.faults << "standard error:\n"
        << result.err;
}

// An earlier run's reply that comes in just ahead of the hello (a run killed while it was in
// the adapter) would make every answer after it the command's before: the hello is asked again,
// and the pass ends right over the fast link.
TEST(LineNoiseHello, AByteJustAheadOfTheHelloIsLetPassAndTheHelloAskedAgain) {
    NoisePass pass;
    pass.command = PassCommand::read;
    pass.type = "24c16";
    pass.chip = byte_pattern(2048, 1, 0x10);
    pass.faults = {"insert,aim=hello,values=0xFF", "delay,aim=hello,ms=5"};
    const NoiseResult result = run_noise_pass(pass);
    EXPECT_EQ(result.verdict.outcome, NoiseOutcome::right) << result.verdict.why << "\n" << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"link\": \"fast\""), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(SingleFaults, LineNoise, ::testing::Combine(::testing::ValuesIn(cases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LineNoise::ParamType>& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) ? "_firmware" : "_emulator");
                         });

}  // namespace
}  // namespace cobaltine::testing
