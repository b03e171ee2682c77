// The command line's words for the faults users trip on, against the in-process box with the
// makers' variants: a chip with its WP pin high takes writes and changes nothing; a chip
// smaller than the type given repeats itself in a read or verify.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.hpp"
#include "support/cli_run.hpp"
#include "support/mapped_session.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

using CliOutcome = CliRun;

std::string counting(std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) out += static_cast<char>((i * 13 + i / 256 + 1) & 0xFF);
    return out;
}

std::string repeated(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// One subcommand on a box with the chip's image, quiet; with --json when asked.
CliOutcome run(const TempDir& dir, const std::string& chip_options, const std::string& command, const std::string& type,
               bool with_file, bool json) {
    std::vector<std::string> arguments{
        command, "--port", "sim:timing=fast," + chip_options + ",image=" + dir.file("chip.bin"), "--type", type, "-q"};
    if (with_file) arguments.push_back(dir.file("file.bin"));
    if (json) arguments.push_back("--json");
    return run_cli(arguments);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FaultWordsOnTheCommandLine, AWriteThatChangesNothingAsksAboutTheWpPin) {
    struct Case {
        const char* chip_options;
        const char* type;
        const char* command;
        std::string chip;  // the chip's contents before
        std::string file;
        const char* result;  // the start of the report's result; "" where it is "done"
        bool hint;
    };
    const Case cases[] = {
        {"chip=24c02,wp", "24c02", "program", std::string(256, '\xFF'), counting(256),
         "write error at 0000h: read FFh, expected 01h after 3 tries; write-protected? (check the WP pin), or no chip",
         true},
        {"chip=24c16,select=ignored,wp", "24c16", "erase", std::string(2048, '\x33'), "",
         "write error at 0000h: read 33h, expected FFh after 3 tries; write-protected? (check the WP pin)", true},
        {"chip=24c02,page=16,wp", "24c02", "program", counting(256).substr(0, 16) + std::string(240, '\x77'),
         counting(256), "write error at 0010h: read 77h, expected D1h after 3 tries; write-protected?", true},
        {"chip=24cm01,wp", "24cm01", "erase", std::string(131072, '\x00'), "",
         "write error at 0000h: read 00h, expected FFh after 3 tries; write-protected?", true},
        {"chip=24c02", "24c02", "program", std::string(256, '\xFF'), counting(256), "done", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip_options);
        for (const bool json : {false, true}) {
            if (json && std::string(c.command) == "erase") continue;  // erase has no --json
            TempDir dir("cobaltine-words");
            dir.write("chip.bin", c.chip);
            dir.write("file.bin", c.file);
            const CliOutcome r = run(dir, c.chip_options, c.command, c.type, !c.file.empty(), json);
            EXPECT_EQ(r.status, c.hint ? 1 : 0) << r.err;
            EXPECT_EQ(dir.read("chip.bin"), c.hint ? c.chip : c.file);
            if (!json) {
                EXPECT_TRUE(has(r.out, c.result)) << r.out;
                EXPECT_FALSE(has(r.out, "needed")) << r.out;  // the tries that failed are no retry that took
                continue;
            }
            const auto port = nlohmann::json::parse(r.out)["ports"][0];
            EXPECT_TRUE(has(port["result"].get<std::string>(), c.result)) << port.dump();
            EXPECT_EQ(port["hint"].is_string(), c.hint) << port.dump();
            if (c.hint) {
                EXPECT_TRUE(port["hint"].get<std::string>().starts_with("write-protected? (check the WP pin)"));
            }
        }
    }
}

TEST(FaultWordsOnTheCommandLine, ContentsThatRepeatWarnOfASmallerChip) {
    struct Case {
        const char* name;
        const char* chip_options;
        std::string chip;
        const char* type;
        std::string reads;    // what the whole type reads as: verify holds the chip to it
        const char* warning;  // "" for none
    };
    const std::string c256 = counting(256);
    const Case cases[] = {
        {"a 24C02 that ignores the select's pins, as a 24C16", "chip=24c02,select=ignored", c256, "24c16",
         repeated(c256, 8), "smaller than the 24C16 given (the contents repeat every 256 bytes, as a 24C02's would)"},
        {"a 24C32 as a 24C64", "chip=24c32", counting(4096), "24c64", repeated(counting(4096), 2),
         "smaller than the 24C64 given (the contents repeat every 4096 bytes, as a 24C32's would)"},
        {"a 24C00 as a 24C02", "chip=24c00", counting(16), "24c02", repeated(counting(16), 16),
         "repeat every 16 bytes, as a 24C00's would"},
        {"the right type", "chip=24c16", counting(2048), "24c16", counting(2048), ""},
        {"a blank 24C02 as a 24C16: nothing to tell", "chip=24c02,select=ignored", std::string(256, '\xFF'), "24c16",
         std::string(2048, '\xFF'), ""},
        // Its pins compared, the 24C02 does not answer the upper block: it reads FFh, no repeat.
        {"a 24C02 that compares its pins, as a 24C04", "chip=24c02", c256, "24c04", c256 + std::string(256, '\xFF'),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* command : {"read", "verify"}) {
            SCOPED_TRACE(command);
            TempDir dir("cobaltine-words");
            dir.write("chip.bin", c.chip);
            dir.write("file.bin", c.reads);
            const CliOutcome text = run(dir, c.chip_options, command, c.type, true, false);
            EXPECT_EQ(text.status, 0) << text.err;
            if (std::string(command) == "read") {
                EXPECT_EQ(dir.read("file.bin"), c.reads);
            }
            const CliOutcome json = run(dir, c.chip_options, command, c.type, true, true);
            const auto port = nlohmann::json::parse(json.out)["ports"][0];
            if (std::string(c.warning).empty()) {
                EXPECT_FALSE(has(text.err, "warning")) << text.err;
                EXPECT_TRUE(port["warning"].is_null()) << port.dump();
                continue;
            }
            EXPECT_TRUE(has(text.err, "warning: the upper half reads the same as the lower half")) << text.err;
            EXPECT_TRUE(has(text.err, c.warning)) << text.err;
            EXPECT_TRUE(has(text.err, "run cobaltine detect")) << text.err;
            ASSERT_TRUE(port["warning"].is_string()) << port.dump();
            EXPECT_TRUE(has(port["warning"].get<std::string>(), c.warning));
        }
    }
}

}  // namespace
}  // namespace cobaltine::testing
