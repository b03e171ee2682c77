// cobaltine-box --i2c: the box's plain commands served on a pseudo-terminal with the chip on
// an I2C adapter (here the chip model behind the adapter's own code), and the real program
// talking to it over the serial code path as to any box.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "services/exit_status.hpp"
#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

const std::vector<std::pair<std::string, std::string>> no_ports{{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}};

BoxProgram adapter_box() {
    BoxProgram program = emulator_box();
    program.arguments.push_back("--i2c");
    return program;
}

// Any bus adapter is served: the Linux adapter's device as it stands, others by their mapping.
TEST(AdapterBoxE2e, TheProgramWritesAndReadsTheChipThroughTheServedAdapter) {
    struct Case {
        const char* device;  // before the chip options
        const char* name;    // where the box's firmware text stands
    };
    for (const Case& c : {Case{"model", "I2C chip model"}, Case{"ch341a:model", "CH341A 3.04 (USB model)"}}) {
        SCOPED_TRACE(c.device);
        TempDir dir;
        const std::string data = byte_pattern(256, 7, 3);
        dir.write("image.bin", data);
        BoxServerProcess box(adapter_box(), std::string(c.device) + ",chip=24c02,image=" + dir.file("chip.bin"));
        const std::string bin = e2e::bin_path("cobaltine");
        const std::string port = box.slave_path();

        const CommandOutcome info = run_command(bin, {"info", "-p", port, "-t", "24c02"}, no_ports);
        ASSERT_EQ(info.status, exit_done) << info.err;
        EXPECT_NE(info.out.find(c.name), std::string::npos) << info.out;

        const CommandOutcome program =
            run_command(bin, {"program", dir.file("image.bin"), "-p", port, "-t", "24c02", "-q"}, no_ports);
        ASSERT_EQ(program.status, exit_done) << program.err;
        EXPECT_EQ(dir.read("chip.bin"), data);
        const CommandOutcome read =
            run_command(bin, {"read", dir.file("out.bin"), "-p", port, "-t", "24c02", "-q"}, no_ports);
        ASSERT_EQ(read.status, exit_done) << read.err;
        EXPECT_EQ(dir.read("out.bin"), data);
    }
}

TEST(AdapterBoxE2e, AnAdapterThatCannotBeOpenedEndsTheServerAtOnce) {
    TempDir dir;
    const CommandOutcome missing = run_command(emulator_box().path, {"--i2c", dir.file("no-such-adapter")}, no_ports);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such-adapter"), std::string::npos) << missing.err;
    const CommandOutcome mixed = run_command(emulator_box().path, {"--i2c", "model", "chip=24c02"}, no_ports);
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("--i2c takes no box options"), std::string::npos) << mixed.err;
}

}  // namespace
}  // namespace cobaltine::testing
