// How a pass through a noisy line is judged against the chip's true contents. A 4-byte
// chip keeps each case readable; the JSON is the command line's, cut to what is judged.
#include <gtest/gtest.h>

#include <string>

#include "support/noise_verdict.hpp"

namespace cobaltine::testing {
namespace {

const std::string chip{'\x10', '\x11', '\x12', '\x13'};
const std::string erased(4, '\xFF');

std::string verify_json(const std::string& list) {
    return R"({"ports": [{"status": 1, "difference_list": [)" + list + "]}]}";
}

// A verify that failed with a problem after `done` addresses.
std::string verify_failed_json(const std::string& list, int done) {
    return R"({"ports": [{"status": 1, "problem": "no chip answers", "addresses_done": )" + std::to_string(done) +
           R"(, "difference_list": [)" + list + "]}]}";
}

std::string blank_json(const std::string& first, const std::string& answer) {
    return R"({"ports": [{"first_not_blank": )" + first + R"(, "answer": )" + answer + "}]}";
}

struct Case {
    const char* name;
    PassEvidence evidence;
    NoiseOutcome outcome;
};

PassEvidence pass(PassCommand command, int status, std::string before, std::string after, std::string image = {},
                  std::string out = {}) {
    PassEvidence e;
    e.command = command;
    e.status = status;
    e.chip_before = std::move(before);
    e.chip_after = std::move(after);
    e.image = std::move(image);
    e.out = std::move(out);
    return e;
}

PassEvidence read_pass(int status, std::optional<std::string> written, std::string after = chip) {
    PassEvidence e = pass(PassCommand::read, status, chip, std::move(after));
    e.written = std::move(written);
    return e;
}

PassEvidence hung() {
    PassEvidence e = read_pass(0, std::nullopt);
    e.hung = true;
    return e;
}

using O = NoiseOutcome;
using C = PassCommand;
const std::string image{'\x10', '\x21', '\x12', '\x23'};  // differs from chip at 1 and 3

const Case cases[] = {
    {"read_right", read_pass(0, chip), O::right},
    {"read_exit_0_wrong_byte", read_pass(0, std::string{'\x10', '\x11', '\x99', '\x13'}), O::wrong_data},
    {"read_failed_no_file", read_pass(1, std::nullopt), O::failed_plainly},
    {"read_failed_wrong_file", read_pass(1, erased), O::wrong_data},
    {"read_wrote_the_chip", read_pass(0, chip, erased), O::wrong_data},
    {"program_right", pass(C::program, 0, erased, image, image), O::right},
    {"program_exit_0_wrong_chip", pass(C::program, 0, erased, chip, image), O::wrong_data},
    {"program_failed_partly_written", pass(C::program, 1, erased, chip, image), O::failed_plainly},
    {"erase_right", pass(C::erase, 0, chip, erased), O::right},
    {"erase_exit_0_not_erased", pass(C::erase, 0, chip, chip), O::wrong_data},
    {"verify_same_exit_0", pass(C::verify, 0, chip, chip, chip), O::right},
    {"verify_exit_0_over_differences", pass(C::verify, 0, chip, chip, image), O::wrong_data},
    {"verify_right_differences",
     pass(C::verify, 1, chip, chip, image,
          verify_json(R"({"address": 1, "read": 17, "expected": 33}, {"address": 3, "read": 19, "expected": 35})")),
     O::right},
    {"verify_false_difference",
     pass(C::verify, 1, chip, chip, image,
          verify_json(R"({"address": 1, "read": 17, "expected": 33}, {"address": 2, "read": 99, "expected": 18},)"
                      R"( {"address": 3, "read": 19, "expected": 35})")),
     O::wrong_data},
    {"verify_missed_difference",
     pass(C::verify, 1, chip, chip, image, verify_json(R"({"address": 1, "read": 17, "expected": 33})")),
     O::wrong_data},
    {"verify_no_answer",
     pass(C::verify, 1, chip, chip, image, verify_json(R"({"address": 1, "read": null, "expected": 33})")),
     O::failed_plainly},
    {"verify_failed_midway_right_before",
     pass(C::verify, 1, chip, chip, image, verify_failed_json(R"({"address": 1, "read": 17, "expected": 33})", 2)),
     O::failed_plainly},
    {"verify_failed_midway_missed_before",
     pass(C::verify, 1, chip, chip, image, verify_failed_json(R"({"address": 1, "read": 17, "expected": 33})", 4)),
     O::wrong_data},
    {"verify_failed_midway_none_before", pass(C::verify, 1, chip, chip, image, verify_failed_json("", 3)),
     O::wrong_data},
    {"verify_no_box", pass(C::verify, 3, chip, chip, image), O::failed_plainly},
    {"verify_wrote_the_chip", pass(C::verify, 0, chip, image, image), O::wrong_data},
    {"blank_right", pass(C::blank, 0, erased, erased), O::right},
    {"blank_said_of_a_written_chip", pass(C::blank, 0, chip, chip), O::wrong_data},
    {"not_blank_right", pass(C::blank, 1, chip, chip, {}, blank_json("0", "16")), O::right},
    {"not_blank_wrong_address", pass(C::blank, 1, chip, chip, {}, blank_json("2", "18")), O::wrong_data},
    {"not_blank_of_a_blank_chip", pass(C::blank, 1, erased, erased, {}, blank_json("0", "0")), O::wrong_data},
    {"not_blank_no_answer", pass(C::blank, 1, erased, erased, {}, blank_json("0", "null")), O::failed_plainly},
    {"hang", hung(), O::hang},
    {"crash", read_pass(128 + 11, std::nullopt), O::crash},
};

TEST(NoiseVerdict, JudgesThePassAgainstTheChip) {
    for (const Case& c : cases) {
        const Verdict v = judge(c.evidence);
        EXPECT_EQ(v.outcome, c.outcome) << c.name << ": " << outcome_name(v.outcome) << ", " << v.why;
        EXPECT_FALSE(v.why.empty()) << c.name;
    }
}

}  // namespace
}  // namespace cobaltine::testing
