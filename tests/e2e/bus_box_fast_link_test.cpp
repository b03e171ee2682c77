// cobaltine-box --i2c over the fast link: the real command line on the pseudo-terminal of the
// open box served over an adapter's bus (the chip model behind the Linux adapter's code),
// each pass beside the same pass on the emulator; faults on the line between them (the
// line-noise proxy), and an empty socket.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "support/noise_pass.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

std::string with_byte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

struct PassCase {
    const char* name;
    PassCommand command;
    const char* type;
    std::string chip;
    std::string image;
    std::vector<std::string> faults;
    const char* said;  // what the JSON says of the link
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

const PassCase pass_cases[] = {
    {"read_24c256", PassCommand::read, "24c256", byte_pattern(32768, 7, 3), "", {}, "\"link\": \"fast\""},
    {"program_24c256",
     PassCommand::program,
     "24c256",
     std::string(32768, '\xFF'),
     byte_pattern(32768, 13, 1),
     {},
     "\"link\": \"fast\""},
    {"verify_24c16_three_differences",
     PassCommand::verify,
     "24c16",
     with_byte(with_byte(with_byte(byte_pattern(2048, 1), 0, 9), 0x480, 9), 0x7FF, 9),
     byte_pattern(2048, 1),
     {},
     "\"link\": \"fast\""},
    {"program_24c02_byte_pages",
     PassCommand::program,
     "24c02",
     byte_pattern(256, 1),
     byte_pattern(256, 5, 2),
     {},
     "\"link\": \"fast\""},
    // A byte of a frame flipped on its way to the box: a wrong CRC, '?', the frame again.
    {"frame_flipped_to_the_box",
     PassCommand::read,
     "24c64",
     byte_pattern(8192, 3, 1),
     "",
     {"flip,at=200,dir=to_box"},
     "\"link\": \"fast\""},
    // A byte of a reply flipped on its way to the program: a wrong CRC, the frame again.
    {"reply_flipped_to_the_program",
     PassCommand::program,
     "24c16",
     std::string(2048, '\xFF'),
     byte_pattern(2048, 9, 4),
     {"flip,at=700,dir=to_program"},
     "\"link\": \"fast\""},
    // Two lost enters: the frames go on at 9600.
    {"fallback_to_the_frames_at_9600", PassCommand::read, "24c02", byte_pattern(256, 5, 1), "", fall_back_faults,
     "\"plain_from\": 0"},
};

class BusBoxFastLink : public ::testing::TestWithParam<PassCase> {};

TEST_P(BusBoxFastLink, EndsAsOnTheEmulator) {
    const PassCase& c = GetParam();
    for (const bool over_bus : {false, true}) {
        SCOPED_TRACE(over_bus ? "over the bus" : "on the emulator");
        NoisePass pass;
        pass.over_bus = over_bus;
        pass.command = c.command;
        pass.type = c.type;
        pass.chip = c.chip;
        pass.image = c.image;
        pass.faults = c.faults;
        const NoiseResult result = run_noise_pass(pass);
        EXPECT_EQ(result.verdict.outcome, NoiseOutcome::right)
            << outcome_name(result.verdict.outcome) << ": " << result.verdict.why << "\n"
            << result.err;
        // The Verify's chip differs from its file.
        EXPECT_EQ(result.status, c.command == PassCommand::verify ? 1 : 0) << result.err;
        EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, BusBoxFastLink, ::testing::ValuesIn(pass_cases),
                         [](const ::testing::TestParamInfo<PassCase>& p) { return std::string(p.param.name); });

// An empty socket on the adapter: the status frame says no chip, and the command line ends
// the pass before it reads FFh for a blank chip.
TEST(BusBoxEmptySocket, NoChipAnswers) {
    TempDir dir;
    BoxProgram program = emulator_box();
    program.arguments.push_back("--i2c");
    BoxServerProcess box(program, "model,chip=none");
    const std::vector<std::pair<std::string, std::string>> environment{
        {"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}, {"COBALTINE_LOCK_DIR", dir.str()}};
    for (const char* command : {"read", "blank"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command};
        if (std::string(command) == "read") args.push_back(dir.file("out.bin"));
        args.insert(args.end(), {"-p", box.slave_path(), "-t", "24c256", "-q"});
        const CommandOutcome outcome = run_command(e2e::bin_path("cobaltine"), args, environment);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("no chip answers"), std::string::npos) << outcome.err;
        EXPECT_FALSE(dir.exists("out.bin"));
    }
}

// A 24CM01 behind the box on a bus: the box refuses the fast link's wide mode, and the read
// goes on the plain commands in wide mode: across the two 64 KB blocks, and past 4300h, whose
// high address byte is the letter 'C'. Ranges keep it short: the whole chip takes minutes.
TEST(BusBoxWideTypes, ReadOnThePlainCommandsWhenTheWideFramesAreRefused) {
    TempDir dir;
    const std::string chip = block_pattern(131072);
    dir.write("chip.bin", chip);
    BoxProgram program = emulator_box();
    program.arguments.push_back("--i2c");
    BoxServerProcess box(program, "model,chip=24cm01,image=" + dir.file("chip.bin"));
    const std::vector<std::pair<std::string, std::string>> environment{
        {"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}, {"COBALTINE_LOCK_DIR", dir.str()}};
    for (const auto& [offset, length] : {std::pair{0xFFC0, 0x80}, std::pair{0x42F0, 0x20}}) {
        SCOPED_TRACE(offset);
        const CommandOutcome outcome =
            CommandProcess(e2e::bin_path("cobaltine"),
                           {"read", dir.file("out.bin"), "-p", box.slave_path(), "-t", "24cm01", "--offset",
                            std::to_string(offset), "--length", std::to_string(length), "-q", "--json"},
                           environment)
                .finish(std::chrono::minutes(1));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("\"link\": \"plain\""), std::string::npos) << outcome.out;
        ASSERT_TRUE(dir.exists("out.bin")) << outcome.err;
        EXPECT_TRUE(dir.read("out.bin") ==
                    chip.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    }
}

}  // namespace
}  // namespace cobaltine::testing
