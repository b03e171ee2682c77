// A gang: one pass on several ports at once, one thread a port, each on a way of its own (the
// box on the plain commands, the box on the fast link, the chip model behind each direct
// adapter) and one with a stuck cell. The ports share the progress board and the results;
// the threaded build runs this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/exit_status.hpp"
#include "support/cli_run.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

constexpr std::size_t chip_size = 2048;  // 24C16

struct GangPort {
    const char* name;
    const char* mapping;  // the chip's image follows
    bool fails;
};

const GangPort gang_ports[] = {
    {"plain", "sim:timing=fast,chip=24c16", false},
    {"fast", "sim:timing=fast,fast,chip=24c16", false},
    {"stuck", "sim:timing=fast,fast,chip=24c16,stuck=1000:0", true},
    {"i2c", "i2c:model,chip=24c16", false},
    {"ch341a", "ch341a:model,chip=24c16", false},
};

TEST(Gang, EachPortRunsItsPassSideBySideAndReportsItsOwnOutcome) {
    TempDir dir("cobaltine-gang");
    const std::string data = byte_pattern(chip_size, 7, 3);
    dir.write("image.bin", data);
    std::vector<std::string> ports;
    for (const GangPort& p : gang_ports) {
        const std::string image = dir.file(std::string(p.name) + ".bin");
        dir.write(std::string(p.name) + ".bin", std::string(chip_size, '\xFF'));
        ports.push_back(std::string(p.mapping) + ",image=" + image);
    }
    const auto gang = [&](const std::string& command) {
        std::vector<std::string> arguments{command, dir.file("image.bin"), "-t", "24c16"};
        for (const std::string& port : ports) {
            arguments.push_back("-p");
            arguments.push_back(port);
        }
        return run_cli(arguments);  // with progress lines: every thread writes to the board
    };

    const CliRun program = gang("program");
    EXPECT_EQ(program.status, cli::exit_device_failed) << program.err;
    const CliRun verify = gang("verify");
    EXPECT_EQ(verify.status, cli::exit_device_failed) << verify.err;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const GangPort& p = gang_ports[i];
        SCOPED_TRACE(p.name);
        const std::string chip = dir.read(std::string(p.name) + ".bin");
        if (p.fails) {
            EXPECT_NE(program.out.find("write error at 03E8h"), std::string::npos) << program.out;
            EXPECT_EQ(chip.substr(0, 1000), data.substr(0, 1000));
        } else {
            EXPECT_EQ(chip, data);
            EXPECT_NE(program.err.find(ports[i] + ": 50% (0400h)\n"), std::string::npos) << program.err;
        }
    }
}

}  // namespace
}  // namespace cobaltine::testing
