// cobaltine detect against the in-process box: the type from reading alone where the chip
// tells it, the honest list where it cannot, the write test that names each address before
// it writes and leaves the image as it was, and the exit statuses.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.hpp"
#include "support/cli_run.hpp"
#include "support/mapped_session.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

using Outcome = CliRun;

Outcome detect(const std::string& box, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{"detect", "--port", "sim:timing=fast," + box};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return run_cli(arguments);
}

TEST(DetectOnTheCommandLine, TheTypeOrTheCandidatesAndTheWriteTestThatLeavesTheChipAsItWas) {
    struct Case {
        const char* chip;  // box options but the image
        std::size_t size;
        bool blank;
        const char* read_only;  // the last line of the text report without --write-test
        const char* with_write_test;
    };
    const Case cases[] = {
        {"chip=24c16", 2048, false, ": 24C16\n", ": 24C16\n"},
        {"chip=24cm02", 262144, false, ": 24CM02\n", ": 24CM02\n"},
        {"chip=24c02,select=ignored", 256, false, ": one of 24C02, 24C04, 24C08, 24C16", ": 24C02\n"},
        {"chip=24c02,page=16", 256, true, ": one of 24C00, 24C01, 24C02", ": 24C02\n"},
        {"chip=24cm01", 131072, false, ": one of 24CM01, 24CM02\n", ": 24CM01\n"},
        {"chip=24c64", 8192, false, ": one of 24C64, 24C128, 24C256, 24C512", ": 24C64\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        TempDir dir("cobaltine-detect");
        const std::string image = c.blank ? std::string(c.size, '\xFF') : random_bytes(c.size, 5);
        dir.write("chip.bin", image);
        const std::string box = std::string(c.chip) + ",image=" + dir.file("chip.bin");

        const Outcome reading = detect(box);
        const bool one = std::string(c.read_only).find("one of") == std::string::npos;
        EXPECT_EQ(reading.status, one ? 0 : 1) << reading.out;
        EXPECT_NE(reading.out.find(c.read_only), std::string::npos) << reading.out;
        EXPECT_EQ(reading.err, "");
        if (!one) {
            EXPECT_NE(reading.out.find("--write-test writes one byte at"), std::string::npos) << reading.out;
        }

        const Outcome tested = detect(box, {"--write-test"});
        EXPECT_EQ(tested.status, 0) << tested.out;
        EXPECT_NE(tested.out.find(c.with_write_test), std::string::npos) << tested.out;
        EXPECT_EQ(dir.read("chip.bin"), image) << "the write test puts every byte back";
        // Told before each write, on standard error.
        EXPECT_EQ(tested.err.empty(), one) << tested.err;

        const auto json = nlohmann::json::parse(detect(box, {"--json"}).out);
        EXPECT_EQ(json["status"], one ? 0 : 1);
        EXPECT_EQ(json["type"].is_string(), one);
        EXPECT_FALSE(json["steps"].empty());
    }
}

TEST(DetectOnTheCommandLine, WhatCannotBeToldStaysAList) {
    struct Case {
        const char* chip;
        std::vector<std::string> more;
        const char* says;
    };
    const Case cases[] = {
        {"chip=none", {}, "one of 24C00, 24C01"},
        {"chip=24c02,wp", {"--write-test"}, "write-protected? (check the WP pin)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        const Outcome o = detect(c.chip, c.more);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    }
    const Outcome silent = detect("silent");
    EXPECT_EQ(silent.status, 3);
    EXPECT_NE(silent.err.find("no box answered"), std::string::npos) << silent.err;
}

// An SMBus-only adapter cannot send two address bytes: the answer names the one-byte type it
// could tell and says in words what it could not, with no word of the WP pin.
TEST(DetectOnTheCommandLine, AnSmbusOnlyAdapterSaysWhatItCannotTell) {
    TempDir dir("cobaltine-detect");
    const std::string image = random_bytes(256, 11);
    dir.write("chip.bin", image);
    const std::string port = "i2c:model,smbus,chip=24c02,image=" + dir.file("chip.bin");
    for (const char* more : {"--quiet", "--write-test"}) {
        SCOPED_TRACE(more);
        const CliRun run = run_cli({"detect", "--port", port, more});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("  two address bytes: not sent; left: 24C02, or a type with two address bytes\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(port + ": 24C02, or a type with two address bytes\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  this adapter cannot address a 24C32 or larger (SMBus only): it can neither tell the "
                               "types with two address bytes nor read or program them\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("WP pin"), std::string::npos) << run.out;
        EXPECT_EQ(dir.read("chip.bin"), image);
    }
}

TEST(DetectOnTheCommandLine, CtrlCDuringTheWriteTestStopsItOnlyAfterTheByteIsWrittenBack) {
    for (const char* place : {"sim:timing=fast,chip=24c64", "i2c:model,chip=24c64"}) {
        SCOPED_TRACE(place);
        TempDir dir("cobaltine-detect");
        const std::string image = random_bytes(8192, 9);
        dir.write("chip.bin", image);
        // Ctrl+C comes once the chip holds the first byte written, before it is written back.
        bool pressed = false;
        const CliRun run =
            run_cli({"detect", "--write-test", "--port", std::string(place) + ",image=" + dir.file("chip.bin")}, {},
                    [&] { return pressed = pressed || dir.read("chip.bin") != image; });
        EXPECT_TRUE(pressed);
        EXPECT_EQ(run.status, 130) << run.out << run.err;
        EXPECT_EQ(dir.read("chip.bin"), image);
        EXPECT_NE(run.err.find("writing "), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("writing ", run.err.find("writing ") + 1), std::string::npos) << "one write only";
        EXPECT_NE(run.err.find("interrupted; the byte written last was written back first"), std::string::npos)
            << run.err;
    }
}

}  // namespace
}  // namespace cobaltine::testing
