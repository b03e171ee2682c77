// The command line's program and erase on the fast link read each page first and write only
// those that differ: a chip that holds the image gets no write frame, one differing page one
// write, a faulty cell still its write error; --every-page and the plain commands send what
// the menu sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/device_types.hpp"
#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "support/device_rig.hpp"
#include "support/log_line.hpp"
#include "support/mapped_session.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

std::size_t size_of(DeviceType type) { return static_cast<std::size_t>(device_type_info(type).end_address + 1); }

using Frame = LoggedFrame;

struct Ran {
    int status = -1;
    std::string out;
    std::string chip;              // afterwards
    std::vector<std::string> log;  // without the time stamps, the mode first
    std::vector<Frame> writes;     // the 'w' frames
    std::size_t read_frames = 0;   // the 'r' frames
    std::size_t plain_writes = 0;  // "W" commands
    nlohmann::json port;           // the port's JSON, when asked for
};

// One command line run against the built-in box holding `chip`, on a virtual clock.
Ran run(DeviceType type, const std::string& command, const std::string& chip, const std::string& image,
        const std::string& box_more, std::vector<std::string> more) {
    const TempDir dir("cobaltine-skip");
    dir.write("chip.bin", chip);
    dir.write("image.bin", image);
    const std::string name = chip_name(type);
    std::vector<std::string> arguments{command,
                                       "--port",
                                       "sim:timing=fast,chip=" + name + ",image=" + dir.file("chip.bin") +
                                           ",log=" + dir.file("box.log") + (box_more.empty() ? "" : "," + box_more),
                                       "--type",
                                       name,
                                       "-q"};
    if (command == "program") arguments.push_back(dir.file("image.bin"));
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::ostringstream out;
    std::ostringstream err;
    cli::CliContext context{environment_of({{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}}),
                            [] { return std::make_unique<VirtualClock>(); }, out, err};
    Ran ran;
    ran.status = cli::run_command_line(arguments, context);
    ran.out = out.str();
    ran.chip = dir.read("chip.bin");
    std::istringstream log(dir.read("box.log"));
    for (std::string line; std::getline(log, line);) {
        const std::string taken = line.substr(line.find(' ') + 1);
        ran.log.push_back(taken);
        if (const std::optional<Frame> frame = logged_frame(taken); frame && frame->letter == 'w')
            ran.writes.push_back(*frame);
        if (taken.starts_with("72 ")) ++ran.read_frames;
        if (taken.starts_with("57 ")) ++ran.plain_writes;
    }
    if (!ran.out.empty() && ran.out.front() == '{') ran.port = nlohmann::json::parse(ran.out)["ports"][0];
    return ran;
}

// Through replace(): g++ 12 at -O3 takes the store of bytes[address] into the copy of a
// string built in place for one into its short buffer, and warns of an overflow.
std::string with_byte(std::string bytes, std::size_t address, int value) {
    bytes.replace(address, 1, 1, static_cast<char>(value));
    return bytes;
}

// 24C08: 1024 bytes, four read blocks, 64 pages of 16, one-byte addresses. 24C32: 4096 bytes,
// sixteen read blocks, 128 pages of 32, two-byte addresses.
TEST(ChangedPages, OnlyThePagesThatDifferAreWritten) {
    struct Case {
        const char* name;
        DeviceType type;
        const char* command;
        std::string chip;
        std::string image;  // program's file; erase writes FFh
        std::vector<std::string> options;
        std::vector<Frame> writes;
        std::size_t read_frames;
        int pages_written;
        int pages_skipped;
    };
    const std::string small = byte_pattern(1024, 11, 1);
    const std::string large = byte_pattern(4096, 7, 3);
    const std::string erased_large(4096, '\xFF');
    const Case cases[] = {
        {"the chip holds the image", DeviceType::c24c08, "program", small, small, {}, {}, 4, 0, 64},
        {"one byte differs",
         DeviceType::c24c08,
         "program",
         small,
         with_byte(small, 0x123, 0x00),
         {},
         {{'w', 0x120, 16}},
         4,
         1,
         63},
        {"the first and the last byte differ, two-byte addresses",
         DeviceType::c24c32,
         "program",
         large,
         with_byte(with_byte(large, 0, 0x5A), 0xFFF, 0xA5),
         {},
         {{'w', 0, 32}, {'w', 0xFE0, 32}},
         16,
         2,
         126},
        {"a blank chip erased", DeviceType::c24c32, "erase", erased_large, {}, {}, {}, 16, 0, 128},
        {"an erase where one page is blank already",
         DeviceType::c24c08,
         "erase",
         std::string(16, '\xFF') + small.substr(16),
         {},
         {},
         {},
         3,
         63,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.push_back("--json");
        const Ran ran = run(c.type, c.command, c.chip, c.image, "fast", options);
        ASSERT_EQ(ran.status, cli::exit_done) << ran.out;
        EXPECT_EQ(ran.chip, c.command == std::string("erase") ? std::string(size_of(c.type), '\xFF') : c.image);
        if (c.command == std::string("program")) {
            EXPECT_EQ(ran.writes, c.writes);
        } else {
            EXPECT_EQ(ran.writes.size(), static_cast<std::size_t>(c.pages_written));
        }
        EXPECT_EQ(ran.read_frames, c.read_frames);
        EXPECT_EQ(ran.plain_writes, 0U);
        EXPECT_EQ(ran.port["link"], "fast");
        EXPECT_EQ(ran.port["pages_written"], c.pages_written);
        EXPECT_EQ(ran.port["pages_skipped"], c.pages_skipped);
    }
}

// Pages that keep differing are written without a look for a stretch that doubles while
// each look still finds every page differing; a page that holds the image ends it. 24C32:
// blocks of 8 pages, two blocks differing in a row send the pass blind for 32 pages, then 64.
TEST(ChangedPages, PagesThatKeepDifferingAreWrittenWithoutReadingThem) {
    struct Case {
        const char* name;
        std::function<bool(std::size_t page)> differs;
        std::size_t read_frames;
        int pages_written;
    };
    const Case cases[] = {
        // blocks 0 and 1, blind 16..47, a look at 48..55, blind 56..119, a look at 120..127
        {"every page differs", [](std::size_t) { return true; }, 4, 128},
        {"every page holds the image", [](std::size_t) { return false; }, 16, 0},
        {"one page differs", [](std::size_t page) { return page == 77; }, 16, 1},
        {"every other page differs", [](std::size_t page) { return page % 2 == 1; }, 16, 64},
        // blocks 0..9, blind 80..111, a look at 112..119, blind to the end
        {"the second half differs", [](std::size_t page) { return page >= 64; }, 11, 64},
    };
    const std::string chip = byte_pattern(4096, 7, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image = chip;
        for (std::size_t a = 0; a < image.size(); ++a)
            if (c.differs(a / 32)) image[a] = static_cast<char>(~image[a]);
        const Ran ran = run(DeviceType::c24c32, "program", chip, image, "fast", {"--json"});
        ASSERT_EQ(ran.status, cli::exit_done) << ran.out;
        EXPECT_EQ(ran.chip, image);
        EXPECT_EQ(ran.read_frames, c.read_frames);
        EXPECT_EQ(ran.writes.size(), static_cast<std::size_t>(c.pages_written));
        EXPECT_EQ(ran.port["pages_written"], c.pages_written);
        EXPECT_EQ(ran.port["pages_skipped"], 128 - c.pages_written);
    }
    // A page written blind is read back under the same rule: a stuck cell in it is the write
    // error it is.
    std::string inverse = chip;
    for (char& byte : inverse) byte = static_cast<char>(~byte);
    const Ran stuck = run(DeviceType::c24c32, "program", chip, inverse, "fast,stuck=0x805:0x5A", {"--json"});
    EXPECT_EQ(stuck.status, cli::exit_device_failed);
    EXPECT_EQ(
        stuck.port["write_error"],
        nlohmann::json({{"address", 0x805}, {"read", 0x5A}, {"expected", static_cast<unsigned char>(inverse[0x805])}}));
    // The page behind it went out while it was carried out.
    ASSERT_GE(stuck.writes.size(), 3U);
    EXPECT_NE(std::find(stuck.writes.begin(), stuck.writes.end(), Frame{'w', 0x800, 32}), stuck.writes.end());
    EXPECT_EQ(std::vector<Frame>(stuck.writes.end() - 2, stuck.writes.end()),
              (std::vector<Frame>{{'w', 0x805, 1}, {'w', 0x805, 1}}));
}

// The text tells the pages as well.
TEST(ChangedPages, TheTextTellsThePagesWrittenAndSkipped) {
    const std::string data = byte_pattern(1024, 11, 1);
    const Ran ran = run(DeviceType::c24c08, "program", data, with_byte(with_byte(data, 5, 0), 0x3F0, 0), "fast", {});
    EXPECT_EQ(ran.status, cli::exit_done);
    EXPECT_NE(ran.out.find(": done; 2 of 64 pages written, 62 already held the image\n"), std::string::npos) << ran.out;
}

// --every-page on the fast link, and either way on the plain commands, the bytes are those
// of the menu's P and E on the same chip: every page written.
TEST(ChangedPages, EveryPageAndThePlainCommandsSendWhatTheMenuSends) {
    struct Case {
        const char* command;
        const char* menu_choice;
        const char* box;  // "fast" or ""
        bool every_page;
    };
    const Case cases[] = {
        {"program", "P", "fast", true}, {"erase", "E", "fast", true}, {"program", "P", "", false},
        {"program", "P", "", true},     {"erase", "E", "", false},
    };
    const DeviceType type = DeviceType::c24c08;
    const std::string data = byte_pattern(size_of(type), 11, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.box[0] ? " fast" : " plain") + (c.every_page ? " --every-page" : ""));
        // The chip already holds what is written: nothing would need writing.
        const std::string chip = c.command == std::string("erase") ? std::string(size_of(type), '\xFF') : data;
        DeviceRig menu({.type = type, .box_options = c.box, .chip = chip});
        menu.rig.set_buffer(data);
        menu.run(c.menu_choice);

        std::vector<std::string> options{"--json", "--force"};  // the pass's bytes alone
        if (c.every_page) options.push_back("--every-page");
        Ran ran = run(type, c.command, chip, data, c.box, options);
        ASSERT_EQ(ran.status, cli::exit_done) << ran.out;
        EXPECT_EQ(ran.port["pages_written"], 64);
        EXPECT_EQ(ran.port["pages_skipped"], 0);
        ASSERT_FALSE(ran.log.empty());
        ran.log.erase(ran.log.begin());  // the mode, which the menu sent at its type selection
        EXPECT_EQ(ran.log, menu.run_log());
    }
}

// A cell that keeps its wrong byte, in the one page that differs, is the write error it is:
// written with its page, then twice alone. A flaky one checks on a later try.
TEST(ChangedPages, AFaultyCellInADifferingPageIsStillCheckedByTheRetryRule) {
    const std::string data = byte_pattern(1024, 11, 1);
    const std::string image = with_byte(data, 0x123, 0x00);
    const std::vector<Frame> page_then_alone{{'w', 0x120, 16}, {'w', 0x123, 1}, {'w', 0x123, 1}};

    const Ran stuck = run(DeviceType::c24c08, "program", data, image, "fast,stuck=0x123:0x5A", {"--json"});
    EXPECT_EQ(stuck.status, cli::exit_device_failed);
    EXPECT_EQ(stuck.port["write_error"], nlohmann::json({{"address", 0x123}, {"read", 0x5A}, {"expected", 0}}));
    EXPECT_EQ(stuck.writes, page_then_alone);

    const Ran flaky = run(DeviceType::c24c08, "program", data, image, "fast,flaky=0x123:2", {"--json"});
    EXPECT_EQ(flaky.status, cli::exit_done) << flaky.out;
    EXPECT_EQ(flaky.chip, image);
    ASSERT_FALSE(flaky.writes.empty());
    EXPECT_EQ(flaky.writes.front(), (Frame{'w', 0x120, 16}));
    for (std::size_t i = 1; i < flaky.writes.size(); ++i) EXPECT_EQ(flaky.writes[i], (Frame{'w', 0x123, 1}));
}

// The fast link failing at the second read block (frame 3, after the status and the first
// block): the same frames go on at 9600 from there, still reading each page first, so a chip
// that holds the image gets no write, and it still holds the image.
TEST(ChangedPages, AfterAFallbackTheFramesAt9600CarryTheRest) {
    const std::string data = byte_pattern(1024, 11, 1);
    const Ran ran = run(DeviceType::c24c08, "program", data, data, "fast,stop_reply=3", {"--json"});
    EXPECT_EQ(ran.status, cli::exit_done) << ran.out;
    EXPECT_EQ(ran.chip, data);
    EXPECT_EQ(ran.port["link"], "fell back to 9600");
    EXPECT_EQ(ran.port["plain_from"], 256);
    EXPECT_TRUE(ran.writes.empty());
    EXPECT_EQ(ran.plain_writes, 0U);
    EXPECT_EQ(ran.port["pages_written"], 0);
    EXPECT_EQ(ran.port["pages_skipped"], 64);
}

}  // namespace
}  // namespace cobaltine::testing
