// The menu of the real program in a pseudo-terminal on the fast link: against the emulator
// with its fast option and against the firmware in simulation at once, a pattern loaded,
// programmed, read back into a cleared buffer, verified and saved, and the saved file and
// the chip both equal to it, with the box logs showing the hello and fast frames. Where the
// link must stay plain (the port option fast=off, a box that does not say hello) the same
// passes leave only plain commands in the log. Both boxes run unpaced (timing=fast); the
// wire-timed figures are the benchmark's.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "services/text.hpp"
#include "support/box_server.hpp"
#include "support/e2e_harness.hpp"
#include "support/program_under_test.hpp"
#include "support/status_area.hpp"
#include "support/temp_dir.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::e2e {
namespace {

// Every byte differs from its neighbours and from the byte 256 addresses away, so a block
// or a page that lands in the wrong place shows.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37 + 11 + (i >> 8) * 101) & 0xFF);
    return bytes;
}

// A box log line ("SECONDS IN -> OUT", in hex): the command's first byte and the answer's
// (-1 for none).
struct Logged {
    int command = -1;
    int answer = -1;
};

std::vector<Logged> box_log(const std::string& log) {
    std::vector<Logged> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::size_t arrow = line.find(" -> ");
        std::istringstream sent(line.substr(0, arrow)), answered(line.substr(arrow + 4));
        std::string seconds, first, reply;
        if (arrow == std::string::npos || !(sent >> seconds >> first)) continue;
        answered >> reply;
        lines.push_back({std::stoi(first, nullptr, 16), reply == "-" ? -1 : std::stoi(reply, nullptr, 16)});
    }
    return lines;
}

int count_of(const std::vector<Logged>& log, int command) {
    int n = 0;
    for (const Logged& line : log) n += line.command == command;
    return n;
}

// Every hardware check of the session had the answer.
bool every_check_answered(const std::vector<Logged>& log, int answer) {
    int checks = 0;
    for (const Logged& line : log) {
        if (line.command != 'N') continue;
        if (line.answer != answer) return false;
        ++checks;
    }
    return checks > 0;
}

struct Chip {
    const char* option;  // box option
    char key;            // in the type dialog
    const char* type_name;
    std::size_t size;
};
constexpr Chip chip_24c256{"chip=24c256", '0', "24C256", 32768};
constexpr Chip chip_24c02{"chip=24c02", '3', "24C02", 256};

// One box and the program in front of it.
struct Link {
    const char* name;
    bool firmware;             // cobaltine-avr-box, else cobaltine-box
    const char* box_options;   // before the chip's
    const char* port_options;  // after the terminal path
    bool hello;                // it answers the hardware check with the fast link's hello
    friend void PrintTo(const Link& l, std::ostream* os) { *os << l.name; }
};

class Running {
public:
    Running(const Link& link, const Chip& chip) : link_(link) {
        folder_.write("pattern.bin", pattern(chip.size));
        std::string options = std::string(link.box_options) + chip.option + ",image=" + folder_.file("chip.bin") +
                              ",log=" + folder_.file("box.log");
        box_ = link.firmware ? std::make_unique<testing::BoxServerProcess>(testing::avr_box(), options)
                             : std::make_unique<testing::BoxServerProcess>(options);
        program_ =
            std::make_unique<PtySession>(cobaltine_in(folder_.str(), box_->slave_path() + link.port_options, "none"));
    }
    const Link& link() const { return link_; }
    PtySession& program() { return *program_; }
    const TempDir& folder() const { return folder_; }
    void stop_box() { box_->stop(); }

private:
    Link link_;
    TempDir folder_;
    std::unique_ptr<testing::BoxServerProcess> box_;
    std::unique_ptr<PtySession> program_;
};

struct Step {
    std::string keys;
    std::string what;
    PtySession::Condition done;
};

Step menu_step(std::string keys, std::string what) { return {std::move(keys), std::move(what), at_menu}; }

// Load's and Save's prompt waits for the name on the cursor's row.
bool file_prompt(const PtySession& p) { return p.row_text(p.cursor().first) == "File name:"; }

// The line under the typed name starts with the text.
PtySession::Condition after_name(std::string name, std::string text) {
    return [typed = "File name: " + std::move(name), text = std::move(text)](const PtySession& p) {
        for (int row = 1; row < p.rows(); ++row)
            if (p.row_text(row) == typed && p.row_text(row + 1).starts_with(text)) return true;
        return false;
    };
}

// A device pass at its end: its progress word, its end text and the counter at the end.
Step pass_step(char command, std::string progress, std::string text, std::size_t end) {
    return {std::string(1, command) + "\r", progress + " then " + text,
            [progress, text, counter = hex4(static_cast<long>(end)) + "h"](const PtySession& p) {
                return status_starts(p, 6, progress) && status_starts(p, 7, text) &&
                       p.row_text(9).find(counter) != std::string::npos;
            }};
}

// T, the type, Load of the pattern, Program, Clear, Read, Verify, Save.
std::vector<Step> passes(const Chip& chip) {
    const std::size_t end = chip.size - 1;
    const std::string end_text = "End address: " + hex_text(static_cast<long>(end)) + "h";
    return {
        {"t\r", "the type prompt", [](const PtySession& p) { return p.contains("Type select (ESC=Cancel)"); }},
        {std::string(1, chip.key), "the menu with the type",
         [type = std::string("* Type: ") + chip.type_name](const PtySession& p) {
             return at_menu(p) && p.row_text(3).ends_with(type);
         }},
        {"2\r", "Load's file prompt", file_prompt},
        {"pattern.bin\r", "the end of the load", after_name("pattern.bin", end_text)},
        menu_step(" ", "the menu"),
        pass_step('p', "Writing...", "Done.", end),
        menu_step(" ", "the menu"),
        menu_step("5\r", "the menu after Clear"),
        pass_step('r', "Reading...", "Done.", end),
        menu_step(" ", "the menu"),
        pass_step('v', "Verifying...", "Ok.", end),
        menu_step(" ", "the menu"),
        {"3\r", "Save's file prompt", file_prompt},
        {"saved.bin\r", "the end of the save", after_name("saved.bin", "Done.")},
        menu_step(" ", "the menu"),
    };
}

// The steps typed into every program at once, each program waited for in turn; then the
// saved file and the chip of each must hold the pattern.
void run_passes(std::vector<std::unique_ptr<Running>>& runs, const Chip& chip) {
    for (auto& run : runs)
        ASSERT_TRUE(run->program().wait_until("the menu with the firmware text", [](const PtySession& p) {
            return at_menu(p) && p.row_text(2).starts_with("Firmware v");
        })) << run->link().name;
    for (const Step& step : passes(chip)) {
        for (auto& run : runs) run->program().send(step.keys);
        for (auto& run : runs)
            ASSERT_TRUE(run->program().wait_until(step.what, step.done, std::chrono::seconds(30))) << run->link().name;
    }
    for (auto& run : runs) {
        quit_cleanly(run->program());
        run->stop_box();
        const std::string expected = pattern(chip.size);
        EXPECT_EQ(run->folder().read("saved.bin"), expected) << run->link().name;
        EXPECT_EQ(run->folder().read("chip.bin"), expected) << run->link().name;
    }
}

std::vector<std::unique_ptr<Running>> start(const std::vector<Link>& links, const Chip& chip) {
    std::vector<std::unique_ptr<Running>> runs;
    for (const Link& link : links) runs.push_back(std::make_unique<Running>(link, chip));
    return runs;
}

const Link emulator_fast{"EmulatorFast", false, "timing=fast,fast,", "", true};
const Link firmware{"Firmware", true, "timing=fast,", "", true};

TEST(FastLinkEndToEnd, EmulatorAndFirmwareProgramReadVerifySaveInFastFrames) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    auto runs = start({emulator_fast, firmware}, chip_24c256);
    run_passes(runs, chip_24c256);
    if (HasFatalFailure()) return;
    // Program writes whole pages of 64 bytes, Read and Verify read whole blocks of 256.
    for (auto& run : runs) {
        const std::vector<Logged> commands = box_log(run->folder().read("box.log"));
        EXPECT_TRUE(every_check_answered(commands, wire::fast_link_hello)) << run->link().name;
        // One frame a page and a block; a reply late on a loaded machine may add a resend.
        EXPECT_GE(count_of(commands, wire::frame_write), 32768 / 64) << run->link().name;
        EXPECT_GE(count_of(commands, wire::frame_read), 2 * 32768 / 256) << run->link().name;
        EXPECT_EQ(count_of(commands, 'W'), 0) << run->link().name;
        EXPECT_EQ(count_of(commands, 'R'), 0) << run->link().name;
    }
}

class PlainLinkEndToEnd : public ::testing::TestWithParam<Link> {};

// Not a byte of the extension: no "X", no frame; only the plain commands carry the data.
TEST_P(PlainLinkEndToEnd, ThePassesSendOnlyPlainCommands) {
    if (GetParam().firmware && !testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    auto runs = start({GetParam()}, chip_24c02);
    run_passes(runs, chip_24c02);
    if (HasFatalFailure()) return;
    const std::vector<Logged> commands = box_log(runs.front()->folder().read("box.log"));
    EXPECT_TRUE(every_check_answered(commands, GetParam().hello ? wire::fast_link_hello : 'N'));
    for (const int fast :
         {int{wire::cmd_enter_fast}, int{wire::frame_read}, int{wire::frame_write}, int{wire::frame_leave}})
        EXPECT_EQ(count_of(commands, fast), 0) << "command " << static_cast<char>(fast);
    EXPECT_EQ(count_of(commands, 'W'), 256);
    EXPECT_EQ(count_of(commands, 'R'), 2 * 256);
}

INSTANTIATE_TEST_SUITE_P(Links, PlainLinkEndToEnd,
                         ::testing::Values(Link{"EmulatorFastPortOff", false, "timing=fast,fast,", ",fast=off", true},
                                           Link{"FirmwarePortOff", true, "timing=fast,", ",fast=off", true},
                                           Link{"EmulatorWithoutFast", false, "timing=fast,", "", false}),
                         [](const ::testing::TestParamInfo<Link>& p) { return std::string(p.param.name); });

// Each port keeps its own fast option: the menu on COM1 switches to COM2 with C, reads there,
// and COM2's box sees frames exactly when COM2's option lets the fast link be offered.
struct PortPair {
    const char* name;
    const char* com1_options;
    const char* com2_options;
    bool fast_on_com2;
    friend void PrintTo(const PortPair& p, std::ostream* os) { *os << p.name; }
};

class PortsOwnFastOption : public ::testing::TestWithParam<PortPair> {};

TEST_P(PortsOwnFastOption, TheReadOnCom2FollowsCom2sOption) {
    const PortPair& c = GetParam();
    TempDir folder;
    const auto box = [&folder](const std::string& name) {
        return std::make_unique<testing::BoxServerProcess>(
            "timing=fast,fast,chip=24c02,image=" + folder.file(name + ".bin") + ",log=" + folder.file(name + ".log"));
    };
    const auto com1 = box("com1");
    const auto com2 = box("com2");
    PtySession program(
        cobaltine_in(folder.str(), com1->slave_path() + c.com1_options, com2->slave_path() + c.com2_options));
    ASSERT_TRUE(program.wait_until(
        "the menu on COM1", [](const PtySession& p) { return at_menu(p) && p.contains("C. Select port (COM1)"); }));
    program.send("c\r");
    ASSERT_TRUE(program.wait_until("the port dialog with both ports",
                                   [](const PtySession& p) { return p.contains("1. COM1") && p.contains("2. COM2"); }));
    program.send("2");
    ASSERT_TRUE(program.wait_until(
        "the menu on COM2", [](const PtySession& p) { return at_menu(p) && p.contains("C. Select port (COM2)"); }));
    program.send("r\r");
    ASSERT_TRUE(program.wait_until(
        "the end of the read",
        [](const PtySession& p) { return status_starts(p, 6, "Reading...") && status_starts(p, 7, "Done."); },
        std::chrono::seconds(30)));
    program.send(" ");
    ASSERT_TRUE(program.wait_until("the menu", at_menu));
    quit_cleanly(program);
    com2->stop();
    const std::vector<Logged> commands = box_log(folder.read("com2.log"));
    EXPECT_EQ(count_of(commands, wire::frame_read) > 0, c.fast_on_com2);
    EXPECT_EQ(count_of(commands, 'R'), c.fast_on_com2 ? 0 : 256);
}

INSTANTIATE_TEST_SUITE_P(Ports, PortsOwnFastOption,
                         ::testing::Values(PortPair{"OffOnCom1Only", ",fast=off", "", true},
                                           PortPair{"OffOnCom2Only", "", ",fast=off", false}),
                         [](const ::testing::TestParamInfo<PortPair>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace cobaltine::e2e
