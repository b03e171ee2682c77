// The ways Linux I2C drivers answer, on i2c:model through the real command line: each errno a
// driver gives a missing acknowledge (nack=), and reads refused past an adapter's longest
// (max_read=). Random contents, as a user's image would be.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/exit_status.hpp"
#include "support/cli_run.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

struct Way {
    const char* options;  // the model's, after the chip's
    const char* type;
    std::size_t size;
};

// program, verify and read on a blank chip; each must end done and leave the image.
void expect_every_pass_works(const Way& way, unsigned seed) {
    SCOPED_TRACE(std::string(way.type) + " " + way.options);
    TempDir dir("cobaltine-driver-ways");
    dir.write("chip.bin", std::string(way.size, '\xFF'));
    const std::string image = random_bytes(way.size, seed);
    dir.write("image.bin", image);
    const std::string port =
        "i2c:model,chip=" + std::string(way.type) + ",image=" + dir.file("chip.bin") + "," + way.options;
    const auto pass = [&](const char* command, const std::string& file) {
        return run_cli({command, "--port", port, "--type", way.type, "-q", dir.file(file)});
    };
    const CliRun programmed = pass("program", "image.bin");
    EXPECT_EQ(programmed.status, cli::exit_done) << programmed.err;
    EXPECT_EQ(dir.read("chip.bin"), image);
    const CliRun verified = pass("verify", "image.bin");
    EXPECT_EQ(verified.status, cli::exit_done) << verified.err;
    const CliRun read = pass("read", "out.bin");
    EXPECT_EQ(read.status, cli::exit_done) << read.err;
    EXPECT_EQ(dir.exists("out.bin") ? dir.read("out.bin") : "", image);
}

// A write cycle refuses the polls' selects: every driver's word for it counts as "still busy".
TEST(LinuxDriverWays, EachDriversMissingAcknowledgeIsStillBusyWhilePolling) {
    const Way ways[] = {
        {"nack=enxio", "24c256", 32768},     {"nack=eio", "24c256", 32768}, {"nack=eremoteio", "24c256", 32768},
        {"nack=etimedout", "24c256", 32768}, {"nack=eio", "24c02", 256},    {"nack=etimedout", "24c16", 2048},
    };
    unsigned seed = 1;
    for (const Way& way : ways) expect_every_pass_works(way, seed++);
}

// Reads past the adapter's longest are refused; the run goes on at a length that works.
TEST(LinuxDriverWays, AReadRefusedForItsLengthGoesOnShorter) {
    const Way ways[] = {
        {"max_read=100", "24c256", 32768},
        {"max_read=60", "24c64", 8192},
        {"max_read=16,nack=eio", "24c16", 2048},
        {"max_read=9", "24c02", 256},
    };
    unsigned seed = 11;
    for (const Way& way : ways) expect_every_pass_works(way, seed++);
}

// Outside polling an error keeps its kind: an EIO where ENXIO would say no chip answers.
TEST(LinuxDriverWays, AnErrorOutsidePollingEndsThePassWithItsKind) {
    struct Case {
        const char* nack;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"enxio", cli::exit_device_failed, "no chip answers"},
        {"etimedout", cli::exit_device_failed, "no chip answers"},
        {"eio", cli::exit_file_or_port, "the adapter failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nack);
        TempDir dir("cobaltine-driver-ways");
        const CliRun read = run_cli({"read", "--port", std::string("i2c:model,chip=none,nack=") + c.nack, "--type",
                                     "24c64", "-q", dir.file("out.bin")});
        EXPECT_EQ(read.status, c.status);
        EXPECT_NE(read.err.find(c.said), std::string::npos) << read.err;
        EXPECT_FALSE(dir.exists("out.bin"));
    }
}

// The options are the Linux drivers' ways: the CH341A's model does not take them.
TEST(LinuxDriverWays, OnlyTheLinuxModelTakesThem) {
    for (const char* port : {"ch341a:model,chip=24c02,nack=eio", "i2c:model,chip=24c02,nack=ebusy",
                             "i2c:model,chip=24c02,max_read=0", "i2c:model,chip=24c02,max_read"}) {
        SCOPED_TRACE(port);
        TempDir dir("cobaltine-driver-ways");
        const CliRun read = run_cli({"read", "--port", port, "--type", "24c02", "-q", dir.file("out.bin")});
        EXPECT_EQ(read.status, cli::exit_usage);
    }
}

}  // namespace
}  // namespace cobaltine::testing
