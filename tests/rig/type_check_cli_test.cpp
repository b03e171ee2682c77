// Every command-line pass first reads a few bytes to check that the chip answers like --type:
// a program or erase stops before it writes anything, a read or verify warns, --force skips it,
// and a box that cannot see an acknowledge says what it could not tell. Its bytes are reads
// alone, ahead of the pass, which then sends what it sends without the check.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/cli_run.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

std::size_t size_of(const std::string& type) {
    const std::pair<const char*, std::size_t> sizes[] = {
        {"24c02", 256}, {"24c16", 2048}, {"24c64", 8192}, {"24c256", 32768}, {"24cm01", 131072}};
    for (const auto& [name, size] : sizes)
        if (type == name) return size;
    throw std::invalid_argument(type);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Place {
    const char* name;
    const char* before;  // the mapping before the chip's options
    bool sees_acknowledge;
};
constexpr Place places[] = {{"plain box", "sim:timing=fast,", false},
                            {"fast box", "sim:timing=fast,fast,", false},
                            {"Linux I2C model", "i2c:model,", true},
                            {"CH341A model", "ch341a:model,", true}};

TEST(TypeCheckOnTheCommandLine, AChipThatAnswersOtherwiseStopsAWriteAndWarnsARead) {
    struct Case {
        const char* what;
        const char* chip;
        std::size_t size;
        const char* type;
        const char* command;
        int status;
        const char* says;                // on standard error; "" for nothing of the check
        bool needs_acknowledge = false;  // what it says needs a transport that sees one
    };
    const Case cases[] = {
        {"a 24C16 programmed as a 24C64", "chip=24c16", 2048, "24c64", "program", 1,
         "the chip answers as a part with one address byte, not a 24C64: check --type, or run cobaltine detect"},
        {"a 24C16 read as a 24C256", "chip=24c16", 2048, "24c256", "read", 0,
         "warning: the chip answers as a part with one address byte, not a 24C256"},
        {"a 24C64 erased as a 24C16", "chip=24c64", 8192, "24c16", "erase", 1,
         "the chip answers as a part with two address bytes, not a 24C16"},
        {"a 24C64 verified as a 24C02", "chip=24c64", 8192, "24c02", "verify", 1,
         "warning: the chip answers as a part with two address bytes, not a 24C02"},
        {"a 24C02 programmed as a 24C16", "chip=24c02", 256, "24c16", "program", 1,
         "the chip answers as a part without select A2h, not a 24C16", true},
        {"a 24C512 programmed as a 24CM01", "chip=24c512", 65536, "24cm01", "program", 1,
         "the chip answers as a part without select A2h, not a 24CM01", true},
        {"the right type", "chip=24c64", 8192, "24c64", "verify", 1, ""},
    };
    for (const Place& place : places) {
        for (const Case& c : cases) {
            if (c.needs_acknowledge && !place.sees_acknowledge) continue;
            SCOPED_TRACE(std::string(place.name) + ": " + c.what);
            TempDir dir("cobaltine-type-check");
            const std::string chip = random_bytes(c.size, 3);
            dir.write("chip.bin", chip);
            const std::string image = random_bytes(size_of(c.type), 4);
            dir.write("file.bin", image);
            const std::string port = std::string(place.before) + c.chip + ",image=" + dir.file("chip.bin");
            std::vector<std::string> arguments{c.command, "-q", "-t", c.type};
            if (std::string(c.command) != "erase") arguments.push_back(dir.file("file.bin"));
            arguments.insert(arguments.end(), {"-p", port});
            const CliRun run = run_cli(arguments);
            EXPECT_EQ(run.status, c.status) << run.err;
            if (*c.says) {
                EXPECT_TRUE(has(run.err, c.says)) << run.err;
            } else {
                EXPECT_FALSE(has(run.err, "answers as")) << run.err;
            }
            if (std::string(c.command) == "program" || std::string(c.command) == "erase") {
                EXPECT_EQ(dir.read("chip.bin"), chip) << "nothing written";
            }
            // --force: the pass goes on without the check.
            arguments.insert(arguments.begin() + 1, "--force");
            const CliRun forced = run_cli(arguments);
            EXPECT_NE(forced.status, 2) << forced.err;
            EXPECT_FALSE(has(forced.err, "answers as")) << forced.err;
            EXPECT_FALSE(has(forced.err, "type check")) << forced.err;
        }
    }
}

TEST(TypeCheckOnTheCommandLine, ABoxThatCannotSeeAnAcknowledgeSaysWhatItCouldNotTell) {
    struct Case {
        const char* chip;
        std::string contents;
        const char* type;
        const char* says;  // "" for nothing
    };
    const Case cases[] = {
        {"chip=24c02", random_bytes(256, 5), "24c16", "could not tell whether it answers at select A2h"},
        {"chip=24c02", random_bytes(256, 5), "24c02", ""},
        {"chip=24c64", std::string(8192, '\xFF'), "24c16", ""},  // blank: nothing to tell, nothing said
    };
    for (const Place& place : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(place.name) + ": " + c.chip + " as " + c.type);
            TempDir dir("cobaltine-type-check");
            dir.write("chip.bin", c.contents);
            const CliRun run =
                run_cli({"read", "-q", "-t", c.type, "-p",
                         std::string(place.before) + c.chip + ",image=" + dir.file("chip.bin"), dir.file("out.bin")});
            const bool said = *c.says && !place.sees_acknowledge;
            EXPECT_EQ(has(run.err, "note: the box cannot see an acknowledge"), said) << run.err;
            if (said) {
                EXPECT_TRUE(has(run.err, c.says)) << run.err;
            }
        }
    }
}

std::vector<std::string> log_of(const TempDir& dir) {
    std::vector<std::string> lines;
    const std::string text = dir.read("box.log");
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        lines.push_back(line.substr(line.find(' ') + 1));  // without the time stamp
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(TypeCheckOnTheCommandLine, TypeCheckReadsBeforeThePass) {
    for (const char* type : {"24c16", "24c64"}) {
        SCOPED_TRACE(type);
        const std::size_t size = std::string(type) == "24c16" ? 2048 : 8192;
        std::vector<std::vector<std::string>> logs;
        for (const bool force : {false, true}) {
            TempDir dir("cobaltine-type-check");
            dir.write("chip.bin", random_bytes(size, 6));
            dir.write("file.bin", random_bytes(size, 7));
            std::vector<std::string> arguments{"program",
                                               "-q",
                                               "-t",
                                               type,
                                               "-p",
                                               std::string("sim:timing=fast,chip=") + type +
                                                   ",image=" + dir.file("chip.bin") + ",log=" + dir.file("box.log"),
                                               dir.file("file.bin")};
            if (force) arguments.insert(arguments.begin() + 1, "--force");
            const CliRun run = run_cli(arguments);
            EXPECT_EQ(run.status, 0) << run.err;
            logs.push_back(log_of(dir));
        }
        const std::vector<std::string>& checked = logs[0];
        const std::vector<std::string>& forced = logs[1];
        ASSERT_GT(checked.size(), forced.size());
        const std::size_t check_lines = checked.size() - forced.size();
        // The mode and the hardware check, then the check's lines, then what --force sends after them.
        EXPECT_EQ(std::vector<std::string>(checked.begin(), checked.begin() + 2),
                  std::vector<std::string>(forced.begin(), forced.begin() + 2));
        for (std::size_t i = 2; i < 2 + check_lines; ++i) {
            const std::string& line = checked[i];
            EXPECT_TRUE(line.starts_with("54 ") || line.starts_with("43 ") || line.starts_with("52 ")) << line;
        }
        EXPECT_EQ(
            std::vector<std::string>(checked.begin() + 2 + static_cast<std::ptrdiff_t>(check_lines), checked.end()),
            std::vector<std::string>(forced.begin() + 2, forced.end()));
    }
}

}  // namespace
}  // namespace cobaltine::testing
