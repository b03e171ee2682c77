// The command line on a production bench, in-process on virtual clocks: serial numbers for
// the boards of a gang, a line in the log for each chip, a number that does not fit ending
// the run before any write, and the log summed up.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/chip_log.hpp"
#include "cli/exit_status.hpp"
#include "cli/sha256.hpp"
#include "support/cli_run.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

const std::string blank(256, '\xFF');

std::uint32_t le32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Boards of a gang on the built-in box, each a 24C02 holding `chip`, with its own options.
struct Gang {
    explicit Gang(const TempDir& dir, const std::vector<std::string>& options) : dir_(dir) {
        for (std::size_t i = 0; i < options.size(); ++i) {
            const std::string name = "chip" + std::to_string(i) + ".bin";
            dir.write(name, blank);
            ports.push_back("sim:timing=fast,chip=24c02,image=" + dir.file(name) +
                            (options[i].empty() ? "" : "," + options[i]));
            chips.push_back(name);
        }
    }
    std::vector<std::string> arguments(std::vector<std::string> head) const {
        for (const std::string& port : ports) {
            head.push_back("-p");
            head.push_back(port);
        }
        return head;
    }
    std::string chip(std::size_t i) const { return dir_.read(chips[i]); }

    const TempDir& dir_;
    std::vector<std::string> ports;
    std::vector<std::string> chips;
};

std::vector<nlohmann::json> log_records(const TempDir& dir, const std::string& name) {
    return dir.exists(name) ? cli::read_chip_log(dir.read(name)).records : std::vector<nlohmann::json>{};
}

TEST(ProductionCli, EachBoardOfAGangGetsItsOwnNumberAndItsLine) {
    const TempDir dir("cobaltine-production");
    const std::string image = byte_pattern(256, 7, 3);
    dir.write("image.bin", image);
    const Gang gang(dir, {"", "", "stuck=0x80:0"});
    const CliRun run = run_cli(gang.arguments({"program", dir.file("image.bin"), "-t", "24c02", "-q", "--serial",
                                               "0x10:4:1000:1:le", "--log", dir.file("run.jsonl")}));
    EXPECT_EQ(run.status, cli::exit_device_failed) << run.err;

    std::set<std::uint32_t> numbers;
    const std::vector<nlohmann::json> records = log_records(dir, "run.jsonl");
    ASSERT_EQ(records.size(), 3U) << dir.read("run.jsonl");
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(gang.ports[i]);
        const std::string chip = gang.chip(i);
        const std::uint32_t number = le32_at(chip, 0x10);
        numbers.insert(number);
        const auto line = std::find_if(records.begin(), records.end(),
                                       [&](const nlohmann::json& r) { return r["port"] == gang.ports[i]; });
        ASSERT_NE(line, records.end());
        EXPECT_EQ((*line)["serial"], number);
        EXPECT_EQ((*line)["type"], "24C02");
        EXPECT_EQ((*line)["command"], "program");
        EXPECT_EQ((*line)["pages_written"].get<int>() + (*line)["pages_skipped"].get<int>(), i == 2 ? 17 : 32);
        std::string expected = image;
        expected.replace(0x10, 4, chip.substr(0x10, 4));
        EXPECT_EQ((*line)["sha256"], cli::sha256_hex(expected));
        if (i == 2) {
            EXPECT_EQ((*line)["outcome"], "failed");
            EXPECT_TRUE((*line)["message"].get<std::string>().starts_with("write error at 0080h: read 00h"))
                << (*line)["message"];
            EXPECT_EQ((*line)["retries"], 2);
        } else {
            EXPECT_EQ(chip, expected);
            EXPECT_EQ((*line)["outcome"], "passed");
            EXPECT_EQ((*line)["message"], "done");
        }
    }
    EXPECT_EQ(numbers, (std::set<std::uint32_t>{1000, 1001, 1002}));
    EXPECT_EQ(dir.read("run.jsonl.serial"), "1003\n");

    // The next run goes on from the file, START or not.
    const Gang next(dir, {""});
    EXPECT_EQ(run_cli(next.arguments({"program", dir.file("image.bin"), "-t", "24c02", "-q", "--serial",
                                      "0x10:4:1000:1:le", "--log", dir.file("run.jsonl")}))
                  .status,
              cli::exit_done);
    EXPECT_EQ(le32_at(next.chip(0), 0x10), 1003U);
    EXPECT_EQ(log_records(dir, "run.jsonl").size(), 4U);
}

// 255 fits a byte, 256 does not: with two boards the run ends before either is touched.
TEST(ProductionCli, ANumberThatDoesNotFitEndsTheRunBeforeAnyWrite) {
    const TempDir dir("cobaltine-production");
    dir.write("image.bin", byte_pattern(256, 7, 3));
    const Gang gang(dir, {"", ""});
    const CliRun run =
        run_cli(gang.arguments({"program", dir.file("image.bin"), "-t", "24c02", "-q", "--serial", "0x10:1:255",
                                "--serial-file", dir.file("next"), "--log", dir.file("run.jsonl")}));
    EXPECT_EQ(run.status, cli::exit_usage);
    EXPECT_EQ(run.err, "cobaltine: serial number 255 and those after it do not fit in 1 bytes (2 boards)\n");
    EXPECT_EQ(gang.chip(0), blank);
    EXPECT_EQ(gang.chip(1), blank);
    EXPECT_FALSE(dir.exists("next"));
    EXPECT_TRUE(log_records(dir, "run.jsonl").empty());
}

TEST(ProductionCli, MistakesInTheOptionsAreUsageErrors) {
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {{"--serial-file", "next"}, "--serial-file goes with --serial"},
        {{"--serial", "0x10:4"}, "--serial needs --serial-file PATH or --log FILE to keep the next number"},
        {{"--serial", "0x10:4:1:0", "--log", "run.jsonl"}, "STEP 0"},
        {{"--serial", "0xFE:4", "--log", "run.jsonl"}, "--serial: 4 bytes at 254 go past the 24C02's end"},
    };
    const TempDir dir("cobaltine-production");
    dir.write("image.bin", blank);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments{"program", dir.file("image.bin"), "-t", "24c02", "-p", "sim:timing=fast"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.status, cli::exit_usage);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Only program writes a number.
    EXPECT_EQ(run_cli({"erase", "-t", "24c02", "-p", "sim:timing=fast", "--serial", "0:1", "--log", "x"}).status,
              cli::exit_usage);
}

// Erase and verify log their chips too; the summary counts them by port and by day and
// skips a line cut short.
TEST(ProductionCli, TheLogIsSummedUpByPortAndByDay) {
    const TempDir dir("cobaltine-production");
    const std::string image = byte_pattern(256, 7, 3);
    dir.write("image.bin", image);
    const std::string log = dir.file("run.jsonl");
    const Gang gang(dir, {"", "stuck=0x20:0"});
    EXPECT_EQ(run_cli(gang.arguments({"erase", "-t", "24c02", "-q", "--log", log})).status, cli::exit_device_failed);
    EXPECT_EQ(run_cli(gang.arguments({"verify", dir.file("image.bin"), "-t", "24c02", "-q", "--log", log})).status,
              cli::exit_device_failed);
    dir.write("run.jsonl", dir.read("run.jsonl") + R"({"time":"2027-01-02T23:59:59Z","port":"sim)");
    const std::vector<nlohmann::json> records = log_records(dir, "run.jsonl");
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[0]["serial"], nullptr);
    EXPECT_EQ(
        std::count_if(records.begin(), records.end(), [](const nlohmann::json& r) { return r["command"] == "verify"; }),
        2);

    const std::string day = records[0]["time"].get<std::string>().substr(0, 10);
    const CliRun summary = run_cli({"log", log});
    EXPECT_EQ(summary.status, cli::exit_done);
    EXPECT_EQ(summary.out, log + ": 4 chips, 1 passed, 3 failed (1 line skipped)\nby port:\n  " + gang.ports[0] +
                               "               1 passed, 1 failed\n  " + gang.ports[1] +
                               "  0 passed, 2 failed\nby day:\n  " + day + "  1 passed, 3 failed\n");
    const nlohmann::json json = nlohmann::json::parse(run_cli({"log", log, "--json"}).out);
    EXPECT_EQ(json["passed"], 1);
    EXPECT_EQ(json["failed"], 3);
    EXPECT_EQ(json["lines_skipped"], 1);
    EXPECT_EQ(json["by_port"][gang.ports[1]], nlohmann::json({{"passed", 0}, {"failed", 2}}));
    EXPECT_EQ(json["by_day"][day], nlohmann::json({{"passed", 1}, {"failed", 3}}));

    EXPECT_EQ(run_cli({"log", dir.file("none.jsonl")}).status, cli::exit_file_or_port);
}

}  // namespace
}  // namespace cobaltine::testing
