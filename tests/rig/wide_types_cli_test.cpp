// The types past 24C256 on the command line, against the in-process box on virtual clocks:
// program, verify, read, erase and blank round trips over the whole chip, the mode byte and
// the selects of each 64 KB block on the wire, and the plain commands even where the box
// speaks the fast link.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.hpp"
#include "support/log_line.hpp"
#include "support/mapped_session.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

struct WideType {
    const char* name;
    std::size_t size;
    std::string mode_line;                  // the box log's line for "T" and the mode byte
    std::vector<std::string> select_lines;  // every "C" of a pass, in order
};

const WideType wide_types[] = {
    {"24c512", 65536, sent('T', 0x01).no_answer(), {sent('C', 0xA0).no_answer()}},
    {"24cm01", 131072, sent('T', 0x03).no_answer(), {sent('C', 0xA0).no_answer(), sent('C', 0xA2).no_answer()}},
    {"24cm02",
     262144,
     sent('T', 0x03).no_answer(),
     {sent('C', 0xA0).no_answer(), sent('C', 0xA2).no_answer(), sent('C', 0xA4).no_answer(),
      sent('C', 0xA6).no_answer()}},
};

// A different byte in each cell of a 64 KB block and in each block, so that a block read for
// another shows.
std::string block_pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + (i >> 8) + (i >> 16) * 85) & 0xFF);
    return bytes;
}

int run(const std::vector<std::string>& arguments, std::string* out = nullptr) {
    std::ostringstream o;
    std::ostringstream e;
    cli::CliContext context{environment_of({{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}}),
                            [] { return std::make_unique<VirtualClock>(); }, o, e};
    const int status = cli::run_command_line(arguments, context);
    if (out) *out = o.str();
    EXPECT_TRUE(status == 0 || !e.str().empty()) << e.str();
    return status;
}

std::vector<std::string> log_lines(const TempDir& dir) {
    std::vector<std::string> lines;
    std::istringstream in(dir.read("box.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
    return lines;
}

std::vector<std::string> selects_in(const std::vector<std::string>& lines) {
    std::vector<std::string> selects;
    for (const std::string& line : lines)
        if (line.starts_with("43 ")) selects.push_back(line);
    return selects;
}

TEST(WideTypesOnTheCommandLine, RoundTripsOverTheWholeChipWithASelectPerBlock) {
    for (const WideType& t : wide_types) {
        SCOPED_TRACE(t.name);
        TempDir dir("cobaltine-wide");
        const std::string data = block_pattern(t.size);
        dir.write("image.bin", data);
        const std::string box =
            "sim:timing=fast,fast,chip=" + std::string(t.name) + ",image=" + dir.file("chip.bin") + ",log=";
        const auto pass = [&](const std::string& command, const std::string& log, bool with_file) {
            std::vector<std::string> arguments{command, "--port", box + dir.file(log), "--type", t.name, "-q"};
            if (with_file) arguments.push_back(dir.file(command == "read" ? "back.bin" : "image.bin"));
            return run(arguments);
        };

        EXPECT_EQ(pass("program", "program.log", true), 0);
        EXPECT_EQ(dir.read("chip.bin"), data);
        EXPECT_EQ(pass("verify", "verify.log", true), 0);
        EXPECT_EQ(pass("read", "read.log", true), 0);
        EXPECT_EQ(dir.read("back.bin"), data);
        EXPECT_EQ(pass("erase", "erase.log", false), 0);
        EXPECT_EQ(dir.read("chip.bin"), std::string(t.size, '\xFF'));
        EXPECT_EQ(pass("blank", "blank.log", false), 0);

        for (const char* log : {"program.log", "read.log", "erase.log", "blank.log"}) {
            SCOPED_TRACE(log);
            TempDir view("cobaltine-wide-log");
            view.write("box.log", dir.read(log));
            const std::vector<std::string> lines = log_lines(view);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), t.mode_line);
            EXPECT_EQ(selects_in(lines), t.select_lines);
            // The box speaks the fast link, but these types go plainly.
            for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("58 ")) << line;
        }
        // Verify's select of a new block has its lead byte ahead, as a one-byte type's has.
        TempDir view("cobaltine-wide-log");
        view.write("box.log", dir.read("verify.log"));
        const std::vector<std::string> lines = log_lines(view);
        EXPECT_EQ(selects_in(lines), t.select_lines);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].starts_with("43 ") && lines[i] != sent('C', 0xA0).no_answer()) {
                EXPECT_EQ(lines[i - 1], sent(0xFF).no_answer()) << lines[i];
            }
        }
    }
}

// The JSON names the link the pass went over.
TEST(WideTypesOnTheCommandLine, TheReportSaysThePlainCommandsCarriedThePass) {
    TempDir dir("cobaltine-wide");
    std::string out;
    EXPECT_EQ(run({"blank", "--port", "sim:timing=fast,fast,chip=24cm01", "--type", "24CM01", "-q", "--json"}, &out),
              0);
    const auto json = nlohmann::json::parse(out);
    EXPECT_EQ(json["type"], "24CM01");
    EXPECT_EQ(json["size"], 131072);
    EXPECT_EQ(json["ports"][0]["link"], "plain");
}

}  // namespace
}  // namespace cobaltine::testing
