// The fast link through the real terminal code: the program sets the line rate of the
// pseudo-terminal of cobaltine-box (250000 goes by number), and the box hears it there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

// COM1 and COM2 lead nowhere of this machine's, whatever the test's environment holds.
const std::vector<std::pair<std::string, std::string>> no_ports{{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}};

TEST(FastLinkE2e, EachRateOfThePortOptionCarriesAReadAndAProgram) {
    struct Case {
        const char* port_option;
        const char* enter;  // the "X" in the box log
    };
    const Case cases[] = {{",fast=250000", "58 01 00 -> 58 01"}, {"", "58 03 00 -> 58 03"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port_option);
        TempDir dir;
        const std::string data = byte_pattern(2048, 7, 3);
        dir.write("chip.bin", data);
        dir.write("image.bin", byte_pattern(2048, 13, 1));
        BoxServerProcess box("fast,chip=24c16,timing=wire,image=" + dir.file("chip.bin") + ",log=" + dir.file("box.log"));
        const std::string port = box.slave_path() + c.port_option;
        const CommandOutcome read = run_command(
            e2e::bin_path("cobaltine"), {"read", dir.file("out.bin"), "-p", port, "-t", "24c16", "--fast", "--json", "-q"},
            no_ports);
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_NE(read.out.find("\"link\": \"fast\""), std::string::npos) << read.out;
        EXPECT_EQ(dir.read("out.bin"), data);
        const CommandOutcome program = run_command(
            e2e::bin_path("cobaltine"), {"program", dir.file("image.bin"), "-p", port, "-t", "24c16", "--fast", "-q"},
            no_ports);
        ASSERT_EQ(program.status, 0) << program.err;
        box.stop();
        EXPECT_EQ(dir.read("chip.bin"), byte_pattern(2048, 13, 1));
        // Each line: the time, then what the box took.
        std::istringstream log(dir.read("box.log"));
        int enters = 0;
        for (std::string line; std::getline(log, line);) {
            const std::string taken = line.substr(line.find(' ') + 1);
            enters += taken == c.enter ? 1 : 0;
            EXPECT_FALSE(taken.starts_with("52 ") || taken.starts_with("57 ")) << "a plain command went out: " << line;
        }
        EXPECT_EQ(enters, 2);
    }
}

}  // namespace
}  // namespace cobaltine::testing
