#pragma once
// What a device pass through a noisy line came to, judged against the chip's true contents:
// right, failed plainly (it said so and left no wrong data), wrong data (exit 0 with wrong
// data, a false difference, a read-only pass that changed the chip), hang or crash.
#include <optional>
#include <string>
#include <string_view>

namespace cobaltine::testing {

enum class NoiseOutcome { right, failed_plainly, wrong_data, hang, crash };
inline constexpr NoiseOutcome noise_outcomes[] = {NoiseOutcome::right, NoiseOutcome::failed_plainly,
                                                  NoiseOutcome::wrong_data, NoiseOutcome::hang, NoiseOutcome::crash};
std::string_view outcome_name(NoiseOutcome outcome);

enum class PassCommand { read, program, verify, erase, blank };
std::string_view command_name(PassCommand command);
bool is_read_only(PassCommand command);

struct PassEvidence {
    PassCommand command = PassCommand::read;
    bool hung = false;
    int status = 0;           // the exit status; 128 + the signal that ended it
    std::string chip_before;  // the chip's contents
    std::string chip_after;
    std::string image;                   // program, verify: the file's bytes
    std::optional<std::string> written;  // read: the file it wrote, if any
    std::string out;                     // standard output: the --json object
};

struct Verdict {
    NoiseOutcome outcome;
    std::string why;
};

Verdict judge(const PassEvidence& evidence);

}  // namespace cobaltine::testing
