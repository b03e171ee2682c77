// The types past 24C256 on the command line, against the in-process box on virtual clocks:
// program, verify, read, erase and blank round trips over the whole chip, on a plain box with
// the mode byte and the selects of each 64 KB block on the wire, and on a box that speaks the
// fast link in frames of the type's mode, which reach every block and write whole pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.hpp"
#include "support/log_line.hpp"
#include "support/mapped_session.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::testing {
namespace {

struct WideType {
    const char* name;
    std::size_t size;
    std::string mode_line;                  // the box log's line for "T" and the mode byte
    std::vector<std::string> select_lines;  // every "C" of a pass, in order
    std::uint8_t mode;                      // the mode byte, of the enter too
    std::size_t page;
};

const WideType wide_types[] = {
    {"24c512", 65536, sent('T', 0x01).no_answer(), {sent('C', 0xA0).no_answer()}, 0x01, 128},
    {"24cm01",
     131072,
     sent('T', 0x03).no_answer(),
     {sent('C', 0xA0).no_answer(), sent('C', 0xA2).no_answer()},
     0x03,
     256},
    {"24cm02",
     262144,
     sent('T', 0x03).no_answer(),
     {sent('C', 0xA0).no_answer(), sent('C', 0xA2).no_answer(), sent('C', 0xA4).no_answer(),
      sent('C', 0xA6).no_answer()},
     0x03,
     256},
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
        // A box that does not speak the fast link gets the plain commands.
        const std::string box =
            "sim:timing=fast,chip=" + std::string(t.name) + ",image=" + dir.file("chip.bin") + ",log=";
        const auto pass = [&](const std::string& command, const std::string& log, bool with_file) {
            std::vector<std::string> arguments{command, "--port", box + dir.file(log), "--type", t.name,
                                               "-q",    "--force"};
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

// The bytes a box log line shows as sent: "72 03 FF 00 00 -> ..." gives r 03 FF 00 00.
std::string sent_bytes(const std::string& line) {
    std::string out;
    std::istringstream in(line.substr(0, line.find(" -> ")));
    for (std::string hex; in >> hex;) out += static_cast<char>(std::stoi(hex, nullptr, 16));
    return out;
}

// The chip address of a read or write frame in the type's mode.
std::size_t frame_address(const std::string& frame, std::uint8_t mode) {
    std::size_t address = 0;
    for (std::size_t i = 1; i <= wire::frame_address_length(mode); ++i)
        address = address << 8U | static_cast<std::uint8_t>(frame[i]);
    return address;
}

// Every frame of a pass in the mode's form: the read frames of a read ask for each 256-byte
// block once, the write frames of a program for each page once, whole; no plain command goes.
TEST(WideTypesOnTheCommandLine, RoundTripsOverTheFastLinkInFramesOfTheirMode) {
    std::mt19937 random(512);
    for (const WideType& t : wide_types) {
        SCOPED_TRACE(t.name);
        TempDir dir("cobaltine-wide-fast");
        std::string data(t.size, '\0');
        for (char& byte : data) byte = static_cast<char>(random() & 0xFFU);
        dir.write("image.bin", data);
        const std::string box =
            "sim:timing=fast,fast,chip=" + std::string(t.name) + ",image=" + dir.file("chip.bin") + ",log=";
        const auto pass = [&](const std::string& command, bool with_file) {
            std::vector<std::string> arguments{command, "--port", box + dir.file(command + ".log"), "--type", t.name,
                                               "-q",    "--force"};
            if (with_file) arguments.push_back(dir.file(command == "read" ? "back.bin" : "image.bin"));
            return run(arguments);
        };
        EXPECT_EQ(pass("program", true), 0);
        EXPECT_EQ(dir.read("chip.bin"), data);
        EXPECT_EQ(pass("verify", true), 0);
        EXPECT_EQ(pass("read", true), 0);
        EXPECT_EQ(dir.read("back.bin"), data);
        EXPECT_EQ(pass("erase", false), 0);
        EXPECT_EQ(dir.read("chip.bin"), std::string(t.size, '\xFF'));
        EXPECT_EQ(pass("blank", false), 0);

        const std::string enter{'X', static_cast<char>(wire::rate_code_1m), static_cast<char>(t.mode)};
        const std::size_t header = wire::frame_header_length_in(t.mode);
        std::map<std::string, std::vector<std::size_t>> reads, writes;
        for (const std::string command : {"program", "verify", "read", "erase", "blank"}) {
            SCOPED_TRACE(command);
            TempDir view("cobaltine-wide-log");
            view.write("box.log", dir.read(command + ".log"));
            const std::vector<std::string> lines = log_lines(view);
            EXPECT_NE(std::find(lines.begin(), lines.end(), LogLine(enter).answer(wire::enter_answer(enter))),
                      lines.end());
            for (const std::string& line : lines) {
                const std::string frame = sent_bytes(line);
                ASSERT_FALSE(frame.empty()) << line;
                EXPECT_TRUE(frame[0] != 'R' && frame[0] != 'W' && frame[0] != 'C') << "a plain command: " << line;
                if (frame[0] == 'r') {
                    ASSERT_EQ(frame.size(), header + wire::crc_length) << line;
                    reads[command].push_back(frame_address(frame, t.mode));
                }
                if (frame[0] == 'w') {
                    ASSERT_EQ(frame.size(), header + t.page + wire::crc_length) << line;
                    writes[command].push_back(frame_address(frame, t.mode));
                }
            }
        }
        std::vector<std::size_t> blocks, pages;
        for (std::size_t a = 0; a < t.size; a += wire::block_size) blocks.push_back(a);
        for (std::size_t a = 0; a < t.size; a += t.page) pages.push_back(a);
        EXPECT_EQ(reads["read"], blocks);
        EXPECT_EQ(reads["blank"], blocks);
        EXPECT_EQ(writes["program"], pages);
    }
}

// The fast link's rules hold in wide mode: a damaged or lost reply is asked again once, a
// second failure in a row goes on in the same frames at 9600, and the file is right either way.
// The frame behind a failed one went out while it was carried out, so the resend is the frame
// after next; a 256-byte page's write waits until the reply before it is well under way (both
// replies would not fit the receive queue), so a reply flipped early has none behind it.
TEST(WideTypesOnTheCommandLine, FaultsOnTheFastLinkAreAskedAgainOrFallBackTo9600) {
    struct Case {
        const char* type;
        std::size_t size;
        const char* command;
        const char* faults;
        const char* link;
    };
    const Case cases[] = {
        {"24cm02", 262144, "read", "flip_reply=300", "fast"},
        {"24cm02", 262144, "read", "lose_reply=700", "fast"},
        {"24cm02", 262144, "read", "flip_reply=600;602", "fell back to 9600"},
        {"24cm01", 131072, "program", "flip_request=200", "fast"},
        {"24cm01", 131072, "program", "flip_reply=100;102", "fell back to 9600"},
        {"24c512", 65536, "program", "lose_reply=100;102", "fell back to 9600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.command + " " + c.faults);
        TempDir dir("cobaltine-wide-faults");
        const std::string data = block_pattern(c.size);
        const bool reading = std::string(c.command) == "read";
        dir.write("chip.bin", reading ? data : std::string(c.size, '\xFF'));
        const std::string box =
            "sim:timing=fast,fast,chip=" + std::string(c.type) + "," + c.faults + ",image=" + dir.file("chip.bin");
        if (!reading) dir.write("image.bin", data);
        std::string out;
        EXPECT_EQ(run({c.command, "--port", box, "--type", c.type, "-q", "--json",
                       dir.file(reading ? "back.bin" : "image.bin")},
                      &out),
                  0);
        EXPECT_EQ(nlohmann::json::parse(out)["ports"][0]["link"], c.link);
        EXPECT_EQ(dir.read(reading ? "back.bin" : "chip.bin"), data);
    }
}

// The frames' checks are what a second read would give: read --twice reads them once.
TEST(WideTypesOnTheCommandLine, ReadTwiceReadsOnceOnTheFrames) {
    TempDir dir("cobaltine-wide-twice");
    const std::string data = block_pattern(131072);
    dir.write("chip.bin", data);
    EXPECT_EQ(run({"read", "--twice", "--port",
                   "sim:timing=fast,fast,chip=24cm01,image=" + dir.file("chip.bin") + ",log=" + dir.file("box.log"),
                   "--type", "24cm01", "-q", dir.file("back.bin")}),
              0);
    EXPECT_EQ(dir.read("back.bin"), data);
    std::size_t reads = 0;
    for (const std::string& line : log_lines(dir)) reads += line.starts_with("72 ") ? 1 : 0;
    EXPECT_EQ(reads, 131072U / wire::block_size);
}

// The JSON names the link the pass went over.
TEST(WideTypesOnTheCommandLine, TheReportNamesTheLinkThatCarriedThePass) {
    struct Case {
        const char* box;
        const char* link;
    };
    for (const Case& c :
         {Case{"sim:timing=fast,chip=24cm01", "plain"}, Case{"sim:timing=fast,fast,chip=24cm01", "fast"}}) {
        SCOPED_TRACE(c.box);
        std::string out;
        EXPECT_EQ(run({"blank", "--port", c.box, "--type", "24CM01", "-q", "--json"}, &out), 0);
        const auto json = nlohmann::json::parse(out);
        EXPECT_EQ(json["type"], "24CM01");
        EXPECT_EQ(json["size"], 131072);
        EXPECT_EQ(json["ports"][0]["link"], c.link);
    }
}

}  // namespace
}  // namespace cobaltine::testing
