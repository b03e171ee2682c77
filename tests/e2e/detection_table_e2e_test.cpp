// cobaltine detect, the real program, over the boxes that run as processes: the firmware in
// simulation, and the box over an adapter's bus (cobaltine-box --i2c, the chip model behind
// the Linux adapter's code), each case of the detection table: never a wrong type, the write
// test names it, no chip changes.
#include <gtest/gtest.h>

#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/detection_table.hpp"
#include "support/program_under_test.hpp"

namespace cobaltine::testing {
namespace {

const std::vector<std::pair<std::string, std::string>> no_ports{{"COBALTINE_COM1", "sim:absent"},
                                                                {"COBALTINE_COM2", "none"}};

DetectRun through(BoxProgram program, std::string before) {
    return [program, before](const std::string& chip, const std::string& image, bool write_test) {
        BoxServerProcess box(program, before + chip + ",image=" + image);
        std::vector<std::string> arguments{"detect", "--json", "-p", box.slave_path()};
        if (write_test) arguments.emplace_back("--write-test");
        const CommandOutcome run = run_command(e2e::bin_path("cobaltine"), arguments, no_ports);
        return nlohmann::json::parse(run.out);
    };
}

TEST(DetectionTableE2e, TheFirmwareInSimulation) {
    if (!avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    const DetectionCounts counts = run_detection_table("firmware in simulation", through(avr_box(), "timing=fast,"));
    EXPECT_EQ(counts.wrong, 0);
    EXPECT_EQ(counts.changed, 0);
}

TEST(DetectionTableE2e, TheBoxOverABus) {
    BoxProgram program = emulator_box();
    program.arguments.push_back("--i2c");
    const DetectionCounts counts = run_detection_table("box over a bus", through(program, "model,"));
    EXPECT_EQ(counts.wrong, 0);
    EXPECT_EQ(counts.changed, 0);
}

}  // namespace
}  // namespace cobaltine::testing
