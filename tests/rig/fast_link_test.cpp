// The device commands on the fast link, against the built-in box with its fast option: the
// same buffer, chip, screens and tones as the plain commands, the blocks and pages on the
// wire, the resend and the fallback under the box's faults, and the pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "device/passes.hpp"
#include "link/fast_frames.hpp"
#include "link/fast_link.hpp"
#include "services/serial_port.hpp"
#include "support/device_rig.hpp"
#include "support/log_line.hpp"
#include "support/patterns.hpp"
#include "wire/fast_link_frames.hpp"

namespace cobaltine::testing {
namespace {

int size_of(DeviceType type) { return device_type_info(type).end_address + 1; }

// What a command leaves that the user can see or keep.
struct Outcome {
    std::string chip;
    std::string buffer;
    std::vector<std::string> status;  // rows 6 to 9 of the StatusArea
    std::string counter;
    std::string screen;      // the whole screen but its firmware line
    std::vector<int> tones;  // the frequencies, 0 for each RetryPause

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "counter " << o.counter << ", status";
    for (const std::string& s : o.status) out << " [" << s << "]";
    return out << ", " << o.tones.size() << " tones";
}

struct Command {
    DeviceType type;
    std::string choice;
    std::string chip;
    std::string buffer;
    std::string box_options;  // added to the box's options
};

std::string firmware_row_blanked(const DeviceRig& dev) {
    std::string screen = dev.rig.screen_text();
    const std::size_t firmware = screen.find("Firmware v");
    if (firmware != std::string::npos) screen.erase(firmware, screen.find('\n', firmware) - firmware);
    return screen;
}

struct Ran {
    Outcome outcome;
    std::vector<std::string> log;  // the run's box log, its "N" first
};

Ran run(const Command& c, bool fast) {
    DeviceRig dev({.type = c.type, .box_options = (fast ? "fast," : "") + c.box_options, .chip = c.chip});
    dev.rig.set_buffer(c.buffer);
    const std::size_t tones_before = dev.rig.tones.tones.size();
    dev.run(c.choice);
    Ran ran;
    ran.outcome.chip = dev.chip();
    ran.outcome.buffer = dev.rig.buffer();
    for (int row = 6; row <= 9; ++row) ran.outcome.status.push_back(dev.status(row));
    ran.outcome.counter = dev.counter();
    ran.outcome.screen = firmware_row_blanked(dev);
    for (std::size_t i = tones_before; i < dev.rig.tones.tones.size(); ++i)
        ran.outcome.tones.push_back(dev.rig.tones.tones[i].frequency);
    ran.log = dev.run_log();
    return ran;
}

bool starts(std::string_view line, std::string_view prefix) { return line.starts_with(prefix); }

// The log's lines that begin with the bytes given ("52 " for the plain "R").
std::size_t lines_starting(const std::vector<std::string>& log, std::string_view prefix) {
    std::size_t n = 0;
    for (const std::string& line : log) n += starts(line, prefix) ? 1 : 0;
    return n;
}

using Frame = LoggedFrame;

// The read and write frames of a log, in order.
std::vector<Frame> frames_of(const std::vector<std::string>& log) { return logged_frames(log); }

// The read and write frames after the enter at 9600 with which a fallback goes on.
std::vector<Frame> frames_at_9600(const std::vector<std::string>& log) {
    const auto enter = std::find_if(log.begin(), log.end(), [](const std::string& l) { return starts(l, "58 05 "); });
    return frames_of(std::vector<std::string>(enter, log.end()));
}

// A 24C08's whole read over port (the rig's line, or a port set in front of it), with the
// session's fast link.
ReadResult read_24c08(DeviceRig& dev, SerialPort& port, PassObserver& observer, std::string& read) {
    PassLink link{port,
                  dev.rig.clock,
                  dev.rig.speaker,
                  device_type_info(DeviceType::c24c08),
                  {},
                  0,
                  &dev.rig.session.state.fast_link};
    read.assign(1024, '\0');
    return ReadPass(
        link, [&read](int address, int answer) { read[static_cast<std::size_t>(address)] = static_cast<char>(answer); },
        observer);
}

std::string erased(DeviceType type) { return std::string(static_cast<std::size_t>(size_of(type)), '\xFF'); }

// Every command on four types, the two address classes and blocks past 256 among them.
TEST(FastLink, EachCommandLeavesWhatThePlainCommandLeaves) {
    for (const DeviceType type : {DeviceType::c24c00, DeviceType::c24c02, DeviceType::c24c16, DeviceType::c24c256}) {
        const auto n = static_cast<std::size_t>(size_of(type));
        const std::string data = byte_pattern(n, 7, 3);
        const std::string other = byte_pattern(n, 13, 5);
        std::string nearly_blank = erased(type);
        nearly_blank[n - 3] = '\x5A';
        const Command commands[] = {
            {type, "R", data, other, ""},         {type, "P", other, data, ""},         {type, "V", data, data, ""},
            {type, "B", nearly_blank, other, ""}, {type, "B", erased(type), other, ""}, {type, "E", data, other, ""},
            {type, "D", data, other, ""},
        };
        for (const Command& c : commands) {
            SCOPED_TRACE(c.choice + " on " + chip_name(type));
            const Ran plain = run(c, false);
            const Ran fast = run(c, true);
            EXPECT_EQ(fast.outcome, plain.outcome);
            // After the hardware check: the enter, frames only, the leave.
            ASSERT_GE(fast.log.size(), 3U);
            EXPECT_TRUE(starts(fast.log[1], type == DeviceType::c24c256 ? sent('X', 0x03, 0x01).answer('X', 0x03)
                                                                        : sent('X', 0x03, 0x00).answer('X', 0x03)))
                << fast.log[1];
            EXPECT_TRUE(starts(fast.log.back(), "71 ")) << fast.log.back();
            EXPECT_EQ(
                lines_starting(fast.log, "52 ") + lines_starting(fast.log, "57 ") + lines_starting(fast.log, "43 "),
                0U);
        }
    }
}

// Reads go in 256-byte blocks, writes in the type's pages; neither crosses its boundary, and
// together they cover the chip once, in order.
TEST(FastLink, BlocksAndPagesNeverCrossTheirBoundaries) {
    struct Case {
        DeviceType type;
        const char* choice;
        int block;  // the size of every frame
    };
    const Case cases[] = {
        {DeviceType::c24c00, "R", 16},  {DeviceType::c24c00, "P", 1},   {DeviceType::c24c01, "P", 8},
        {DeviceType::c24c02, "R", 256}, {DeviceType::c24c02, "P", 8},   {DeviceType::c24c04, "P", 16},
        {DeviceType::c24c16, "R", 256}, {DeviceType::c24c16, "P", 16},  {DeviceType::c24c32, "P", 32},
        {DeviceType::c24c64, "P", 32},  {DeviceType::c24c128, "P", 64}, {DeviceType::c24c256, "P", 64},
        {DeviceType::c24c256, "V", 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " on " + chip_name(c.type));
        const auto n = static_cast<std::size_t>(size_of(c.type));
        const std::string data = byte_pattern(n, 5, 9);
        const Ran fast = run({c.type, c.choice, c.choice == std::string("P") ? erased(c.type) : data, data, ""}, true);
        const std::vector<Frame> frames = frames_of(fast.log);
        ASSERT_EQ(frames.size(), n / static_cast<std::size_t>(c.block));
        int next = 0;
        for (const Frame& f : frames) {
            EXPECT_EQ(f.address, next);
            EXPECT_EQ(f.count, c.block);
            EXPECT_EQ(f.address % c.block, 0);
            next += f.count;
        }
        EXPECT_EQ(fast.outcome.chip, data);
        EXPECT_EQ(fast.outcome.buffer, data);
    }
}

// A damaged or lost reply, or a request the box refused, is sent again and the pass stays
// fast; a second failure in a row, or a box that started afresh mid-reply, falls back to the
// same frames at 9600 from the first address not done. The data is right every time.
// (The enter's status frame is now the box's first frame, so each fault names the frame
// after the one it named before; a fallback now enters at 9600 instead of sending "T". Each
// frame now goes out while the box carries out the one before (a read once the reply before
// it has begun to come), so the frame behind a failed one is thrown away and asked again, and
// the resend is then the frame after next.)
TEST(FastLink, FaultsAreSentAgainOnceThenFallBack) {
    struct Case {
        const char* options;
        const char* choice;
        std::size_t frames;  // the frames the box took, resent ones counted (a box that started
                             // afresh hears nothing at the fast rate)
        int plain_from;      // -1: no fallback
    };
    // 24C08: four read blocks, 64 pages of 16.
    const Case cases[] = {
        {"flip_request=3", "R", 5, -1},  {"flip_reply=3", "R", 6, -1},
        {"lose_reply=3", "R", 5, -1},    {"flip_request=4", "P", 66, -1},
        {"flip_reply=4;8", "P", 68, -1}, {"lose_reply=41", "P", 66, -1},
        {"flip_reply=3;5", "R", 7, 256}, {"lose_reply=4,flip_request=6", "P", 67, 32},
        {"stop_reply=3", "R", 5, 256},   {"stop_reply=8", "P", 65, 96},
        {"stop_reply=5", "V", 5, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " with " + c.options);
        const std::string data = byte_pattern(1024, 11, 1);
        const bool program = c.choice == std::string("P");
        const Ran fast =
            run({DeviceType::c24c08, c.choice, program ? erased(DeviceType::c24c08) : data, data, c.options}, true);
        EXPECT_EQ(fast.outcome.chip, data);
        EXPECT_EQ(fast.outcome.buffer, data);
        EXPECT_EQ(fast.outcome.status[1], c.choice == std::string("V") ? "Ok." : "Done.");
        EXPECT_EQ(fast.outcome.counter, "03FF");
        EXPECT_EQ(frames_of(fast.log).size(), c.frames);

        const char* plain_command = program ? "57 " : "52 ";
        if (c.plain_from < 0) {
            EXPECT_EQ(lines_starting(fast.log, plain_command), 0U);
            EXPECT_TRUE(starts(fast.log.back(), "71 ")) << fast.log.back();
            continue;
        }
        // The enter at 9600 once the fast frames end, then the same frames from the first
        // address not done; never a plain command.
        const std::vector<Frame> slow = frames_at_9600(fast.log);
        ASSERT_FALSE(slow.empty());
        EXPECT_EQ(slow.front().address, c.plain_from);
        EXPECT_EQ(lines_starting(fast.log, plain_command), 0U);
        EXPECT_TRUE(starts(fast.log.back(), "71 ")) << fast.log.back();
    }
}

// A box that stops for good, before its enter or between frames: the fallback's enter at
// 9600 meets no answer, nothing more goes out, and each command ends in its usual failure
// report. (The fallback used to send "T" and plain commands; it now enters at 9600.)
TEST(FastLink, ABoxThatStopsEndsInTheUsualFailureReport) {
    struct Case {
        const char* choice;
        std::vector<std::string> status;  // rows 6 to 9
    };
    const Case cases[] = {
        {"R", {"Reading...", "Read error", "", ""}},
        {"P", {"Writing...", "Error", "Read:FFFFFFFF Expecte", "Write error in --->"}},
        {"E", {"Erasing...", "", "", "Error in   ------>"}},
        {"V", {"Verifying...", "Fail.", "Read:FFFFFFFF Expecte", "First error :  --->"}},
        {"B", {"Checking...", "Device isn't blank.", "", "First error :  --->"}},
    };
    for (const int answered : {1, 2, 4}) {  // the "N", the "X", two frames
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.choice) + " with " + std::to_string(answered) + " answered");
            const std::string data = byte_pattern(1024, 11, 1);
            const Ran fast =
                run({DeviceType::c24c08, c.choice, c.choice == std::string("B") ? erased(DeviceType::c24c08) : data,
                     data, DeviceRig::drop_after_run_commands(answered)},
                    true);
            EXPECT_EQ(fast.outcome.status, c.status);
            EXPECT_GE(lines_starting(fast.log, "58 05 00 "), 1U);
            EXPECT_EQ(lines_starting(fast.log, "52 ") + lines_starting(fast.log, "57 "), 0U);
        }
    }
}

// A stuck cell and a flaky one under Program and Verify: the same reports, counter and
// RetryPauses as the plain commands. A page write has written the bytes after a failing one
// in its page, and the page after it went out ahead of the failing one's read-back; nothing
// else of the chip differs.
TEST(FastLink, StuckAndFlakyCellsGiveThePlainRetriesAndReports) {
    struct Case {
        const char* choice;
        const char* cell;
    };
    const Case cases[] = {
        {"P", "stuck=0x123:0x5A"}, {"P", "flaky=0x123:2"},         {"P", "flaky=0x40:1;0x41:2"}, {"P", "stuck=0:0"},
        {"E", "stuck=0x3FF:0"},    {"V", "stuck=0x123:0x5A"},      {"V", "flaky=0x123:2"},       {"V", "flaky=0:1"},
        {"V", "stuck=0:0"},        {"V", "flaky=0x200:1;0x2FF:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " with " + c.cell);
        const std::string data = byte_pattern(1024, 11, 1);
        const bool verify = c.choice == std::string("V");
        const Command command{DeviceType::c24c08, c.choice, verify ? data : erased(DeviceType::c24c08), data, c.cell};
        Ran plain = run(command, false);
        const Ran fast = run(command, true);
        const int page = 16;
        if (!verify && plain.outcome.status != fast.outcome.status) ADD_FAILURE() << "status differs";
        if (!verify && plain.outcome.counter != "03FF") {
            // The rest of the failing page went out with it, the next page ahead of it.
            const auto failed = static_cast<std::size_t>(std::stoi(plain.outcome.counter, nullptr, 16));
            const std::size_t page_end = std::min(plain.outcome.chip.size(), (failed / page + 2) * page);
            const std::string written = c.choice == std::string("E") ? erased(DeviceType::c24c08) : data;
            for (std::size_t a = failed + 1; a < page_end; ++a) plain.outcome.chip[a] = written[a];
        }
        EXPECT_EQ(fast.outcome, plain.outcome);
    }
}

// A pause within a pass (a key wait, say) at the start of the second block: up to 750 ms the
// link goes on fast; after a longer one the program waits until the box is surely plain again
// and enters anew. That block's frame went out ahead, before the pause, so the first frame
// after the pause is the third block's.
TEST(FastLink, AfterALongPauseThePassEntersAgain) {
    class Pausing final : public PassObserver {
    public:
        Pausing(VirtualClock& clock, Duration pause) : clock_(clock), pause_(pause) {}
        void at_address(int address) override {
            if (address == 256 && !paused_) clock_.advance(pause_);
            paused_ = paused_ || address == 256;
        }

    private:
        VirtualClock& clock_;
        Duration pause_;
        bool paused_ = false;
    };
    struct Case {
        int pause_ms;
        std::size_t enters;
        double at_least_s;  // when the third block's frame goes out, from the second's
    };
    const Case cases[] = {{600, 1, 0.6}, {900, 2, 1.25}, {1100, 2, 1.25}, {5000, 2, 5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pause_ms) + " ms");
        const std::string data = byte_pattern(1024, 11, 1);
        DeviceRig dev({.type = DeviceType::c24c08, .box_options = "fast", .chip = data});
        const std::size_t mark = dev.rig.log_lines().size();
        Pausing observer(dev.rig.clock, std::chrono::milliseconds(c.pause_ms));
        std::string read;
        const ReadResult result = read_24c08(dev, dev.rig.channels->serial(), observer, read);
        EXPECT_EQ(read, data);
        EXPECT_EQ(result.missing, 0U);

        std::vector<std::string> log = dev.rig.log_lines();
        const std::vector<std::string> timed = dev.rig.timed_log_lines();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(mark));
        EXPECT_EQ(lines_starting(log, sent('X', 0x03, 0x00).answer('X', 0x03)), c.enters);
        EXPECT_EQ(frames_of(log).size(), 4U);
        EXPECT_TRUE(starts(log.back(), "71 "));
        std::vector<double> frame_times;
        for (std::size_t k = mark; k < timed.size(); ++k)
            if (timed[k].find(" 72 ") != std::string::npos) frame_times.push_back(std::stod(timed[k]));
        ASSERT_EQ(frame_times.size(), 4U);
        EXPECT_GE(frame_times[2] - frame_times[1], c.at_least_s);
        EXPECT_LT(frame_times[2] - frame_times[1], c.at_least_s + 0.05);
    }
}

// Every command, with a box that does not say hello (one without fast) or the port's fast
// option off: every byte after start-up is what the plain box is sent.
TEST(FastLink, WithoutTheHelloOrWithFastOffEveryByteIsAsBefore) {
    const auto commands_after_start_up = [](const std::string& box, bool fast_off) {
        Rig rig({.com1 = "timing=fast,chip=24c16," + box});
        if (fast_off) rig.session.state.fast_line_rates = {0, 0};
        rig.start_up();
        rig.set_buffer(byte_pattern(2048, 3, 1));
        rig.type("T\r6");
        rig.menu_pass();
        for (const char* choice : {"B", "R", "P", "V", "E", "D"}) {
            rig.type_line(choice);
            rig.terminal.push_key_on_wait(" ");
            rig.menu_pass();
        }
        return rig.log_after_start_up();
    };
    // What the program sent, without the box's answers: a fast box answers "N" with its hello.
    const auto sent = [](std::vector<std::string> log) {
        for (std::string& line : log) line = line.substr(0, line.find(" ->"));
        return log;
    };
    const std::vector<std::string> plain = commands_after_start_up("", false);
    EXPECT_EQ(sent(commands_after_start_up("fast", true)), sent(plain));
    EXPECT_EQ(lines_starting(commands_after_start_up("fast", false), "58 "), 6U);  // the same box, fast
}

// Whichever port is open, its box's hello at the hardware check offers the fast link. A
// fallback (to the frames at 9600) lasts until the port is opened again. (The box's first
// frame is now the status frame, so the fault names the second; the fallback's reads are
// frames at 9600 where they were plain "R"s.)
TEST(FastLink, AnyPortWhoseBoxSaysHelloGetsItAndAReopenForgetsTheFallback) {
    Rig rig({.com1 = "timing=fast,chip=24c02,fast,stop_reply=2", .com2 = "timing=fast,chip=24c02,fast"});
    rig.start_up();
    const auto read = [&rig](int com) {
        const std::size_t mark = rig.log_lines(com).size();
        rig.type_line("R");
        rig.terminal.push_key_on_wait(" ");
        rig.menu_pass();
        std::vector<std::string> log = rig.log_lines(com);
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(mark));
        return log;
    };
    const auto choose_port = [&rig](char digit) {
        rig.type(std::string("C\r") + digit);
        rig.menu_pass();
    };
    std::vector<std::string> log = read(1);  // falls back at once
    EXPECT_EQ(lines_starting(log, "58 03 "), 1U);
    EXPECT_EQ(lines_starting(log, "58 05 "), 1U);
    EXPECT_EQ(frames_at_9600(log).size(), 1U);
    EXPECT_EQ(lines_starting(log, "52 "), 0U);
    log = read(1);
    EXPECT_EQ(lines_starting(log, "58 03 "), 0U);
    EXPECT_EQ(lines_starting(log, "58 05 "), 1U);
    EXPECT_EQ(frames_at_9600(log).size(), 1U);
    EXPECT_EQ(lines_starting(log, "52 "), 0U);
    choose_port('2');
    log = read(2);
    EXPECT_EQ(lines_starting(log, "58 "), 1U);
    EXPECT_EQ(lines_starting(log, "52 "), 0U);
    EXPECT_EQ(frames_of(log).size(), 1U);
    choose_port('1');
    log = read(1);
    EXPECT_EQ(lines_starting(log, "58 "), 1U);
    EXPECT_EQ(frames_of(log).size(), 1U);
    EXPECT_EQ(rig.row(7).substr(50, 5), "Done.");
}

// The port of a rig's box, with the second byte of the box's answer to an "X" of a fast rate
// (the rate code) replaced; every line rate asked of it from the first "X" on is kept.
class OtherRateCode final : public SerialPort {
public:
    OtherRateCode(SerialPort& port, char code) : port_(port), code_(code) {}
    void send(std::string_view bytes) override {
        if (bytes.size() > 1 && bytes[0] == 'X' && bytes[1] != '\x05') answer_bytes_ = 0, entered_ = true;
        port_.send(bytes);
    }
    std::size_t bytes_waiting() override { return port_.bytes_waiting(); }
    bool wait_for_byte(Instant deadline) override { return port_.wait_for_byte(deadline); }
    std::string read_bytes(std::size_t n) override { return changed(port_.read_bytes(n)); }
    std::string take_waiting(Instant deadline) override { return changed(port_.take_waiting(deadline)); }
    bool set_line_rate(std::uint32_t baud) override {
        if (entered_) rates.push_back(baud);
        return port_.set_line_rate(baud);
    }
    void close() override { port_.close(); }
    std::vector<std::uint32_t> rates;

private:
    std::string changed(std::string bytes) {
        for (char& byte : bytes)
            if (answer_bytes_ < 2 && ++answer_bytes_ == 2) byte = code_;
        return bytes;
    }
    SerialPort& port_;
    char code_;
    std::size_t answer_bytes_ = 2;
    bool entered_ = false;
};

// An enter answered with another rate code than the one asked for: the program never sets
// that rate, and after the second such answer the pass goes on with the frames at 9600 (it
// went on with the plain commands before the fallback kept its frames).
TEST(FastLink, AnEnterAnsweredWithAnotherRateCodeGoesOnPlainly) {
    for (const char code : {'\x01', '\x02', '\x00'}) {
        SCOPED_TRACE(static_cast<int>(code));
        const std::string data = byte_pattern(1024, 11, 1);
        DeviceRig dev({.type = DeviceType::c24c08, .box_options = "fast", .chip = data});
        const std::size_t mark = dev.rig.log_lines().size();
        OtherRateCode port(dev.rig.channels->serial(), code);
        PassObserver observer;
        std::string read;
        const ReadResult result = read_24c08(dev, port, observer, read);
        EXPECT_EQ(read, data);
        EXPECT_EQ(result.transport.plain_from, 0);
        for (const std::uint32_t rate : port.rates) EXPECT_EQ(rate, 9600U);
        std::vector<std::string> log = dev.rig.log_lines();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(mark));
        EXPECT_EQ(lines_starting(log, sent('X', 0x03, 0x00).answer('X', 0x03)), 2U);
        EXPECT_EQ(frames_of(log).size(), 4U);
        EXPECT_EQ(frames_at_9600(log).size(), 4U);
        EXPECT_EQ(frames_at_9600(log).front().address, 0);
        EXPECT_EQ(lines_starting(log, "52 "), 0U);
    }
}

// The port of a rig's box, with one byte of the status reply after the first enter at a fast
// rate changed (at index 1 the rate code, at 2 the mode) and its CRC made good again, so only
// what it says is wrong.
class OtherStatus final : public SerialPort {
public:
    OtherStatus(SerialPort& port, std::size_t index) : port_(port), index_(index) {}
    void send(std::string_view bytes) override {
        if (bytes.size() > 1 && bytes[0] == 'X' && bytes[1] != '\x05' && !entered_) entered_ = true, at_ = 0;
        port_.send(bytes);
    }
    std::size_t bytes_waiting() override { return port_.bytes_waiting(); }
    bool wait_for_byte(Instant deadline) override { return port_.wait_for_byte(deadline); }
    std::string read_bytes(std::size_t n) override { return changed(port_.read_bytes(n)); }
    std::string take_waiting(Instant deadline) override { return changed(port_.take_waiting(deadline)); }
    bool set_line_rate(std::uint32_t baud) override { return port_.set_line_rate(baud); }
    void close() override { port_.close(); }

private:
    static constexpr std::size_t status_at = wire::enter_answer_length;  // after the enter's answer
    std::string changed(std::string bytes) {
        for (char& byte : bytes) {
            if (!at_) continue;
            const std::size_t in_status = *at_ - status_at;
            if (*at_ >= status_at && in_status < 4) {
                if (in_status == index_) byte = static_cast<char>(byte ^ 0x02);
                status_ += byte;
            }
            if (*at_ >= status_at + 4) byte = wire::with_crc(status_)[4 + (in_status - 4)];
            if (++*at_ == status_at + 6) at_.reset();
        }
        return bytes;
    }
    SerialPort& port_;
    std::size_t index_;
    bool entered_ = false;
    std::optional<std::size_t> at_;  // bytes since the first enter, until its status is over
    std::string status_;
};

// A status reply whose rate code or mode is not the enter's, though whole: the program takes
// no frame on it and enters again; the read comes whole.
TEST(FastLink, AStatusThatDisagreesWithTheEnterIsNotTaken) {
    for (const std::size_t index : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(index == 1 ? "rate code" : "mode");
        const std::string data = byte_pattern(1024, 11, 1);
        DeviceRig dev({.type = DeviceType::c24c08, .box_options = "fast", .chip = data});
        const std::size_t mark = dev.rig.log_lines().size();
        OtherStatus port(dev.rig.channels->serial(), index);
        PassObserver observer;
        std::string read;
        read_24c08(dev, port, observer, read);
        EXPECT_EQ(read, data);
        std::vector<std::string> log = dev.rig.log_lines();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(mark));
        EXPECT_EQ(lines_starting(log, sent('X', 0x03, 0x00).answer('X', 0x03)), 2U);
    }
}

// A read sent ahead whose reply was taken and kept, then a write into its cells: the kept
// reply no longer says what the chip holds, so the read asked again goes out on the line.
TEST(FastLink, AWriteIntoAKeptReadsCellsSendsTheReadAgain) {
    const std::string data = byte_pattern(1024, 11, 1);
    DeviceRig dev({.type = DeviceType::c24c08, .box_options = "fast", .chip = data});
    PassLink link{
        dev.rig.channels->serial(),      dev.rig.clock, dev.rig.speaker, device_type_info(DeviceType::c24c08), {}, 0,
        &dev.rig.session.state.fast_link};
    FastLink fast(link);
    ASSERT_TRUE(fast.start());
    const std::uint8_t mode = fast.frame_mode();
    EXPECT_EQ(fast.read(0, 16, read_frame(16, 16, mode)), data.substr(0, 16));
    const std::string written = byte_pattern(16, 5, 0x90);
    EXPECT_EQ(fast.write(16, written), written);  // the read of 16 sent ahead is answered and kept
    EXPECT_EQ(fast.read(16, 16), written);
    fast.finish();
    const std::vector<Frame> frames = frames_of(dev.rig.log_lines());
    const auto reads_of_16 =
        std::count_if(frames.begin(), frames.end(), [](const Frame& f) { return f.letter == 'r' && f.address == 16; });
    EXPECT_EQ(reads_of_16, 2);
}

// What a pass's result tells of its link, plain and fast: where the frames at 9600 took over
// after a fallback (inside a page too, when the fault hit a byte written again alone), and
// every address that needed more tries, with how many more. (The status frame is now the
// box's first, so each fault names the frame after the one it named before; the fallback
// goes on in frames at 9600 where it went on with plain commands.)
TEST(FastLink, TheResultSaysWhereThePlainCommandsTookOverAndWhatWasTriedAgain) {
    struct Case {
        const char* pass;  // "P" or "V" or "R"
        bool fast;
        const char* options;
        std::optional<int> plain_from;
        std::vector<Retried> retried;
    };
    // 24C08: pages of 16, read blocks of 256. A flaky cell answers wrong as often as it says.
    // Each frame goes out while the one before is carried out: the byte written or read alone
    // follows the frame sent ahead of it, and a resend the frame after the failed one.
    const Case cases[] = {
        {"P", false, "flaky=0x123:2", {}, {{0x123, 2}}},
        {"P", true, "flaky=0x123:2", {}, {{0x123, 2}}},
        {"P", true, "flaky=0x40:1;0x41:2", {}, {{0x40, 1}, {0x41, 2}}},
        {"P", true, "flaky=0x23:1,stop_reply=6", 0x23, {{0x23, 1}}},  // the byte written alone
        {"P", true, "flaky=0x23:2,stop_reply=7", 0x23, {{0x23, 2}}},  // its second time alone
        {"P", true, "lose_reply=4,flip_request=6", 0x20, {}},
        {"P", false, "stuck=0x3FF:0", {}, {{0x3FF, 2}}},
        {"V", false, "flaky=0:1;0x200:1;0x2FF:2", {}, {{0, 1}, {0x200, 1}, {0x2FF, 2}}},
        {"V", true, "flaky=0:1;0x200:1;0x2FF:2", {}, {{0, 1}, {0x200, 1}, {0x2FF, 2}}},
        {"V", true, "flaky=0x105:1,stop_reply=5", 0x105, {{0x105, 1}}},  // the byte read alone
        {"V", true, "stuck=0:0", {}, {{0, 1}}},
        {"R", true, "stop_reply=3", 256, {}},
        {"R", false, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pass) + (c.fast ? " fast " : " plain ") + c.options);
        const std::string data = byte_pattern(1024, 11, 1);
        const bool program = c.pass == std::string("P");
        DeviceRig dev({.type = DeviceType::c24c08,
                       .box_options = std::string(c.fast ? "fast," : "") + c.options,
                       .chip = program ? erased(DeviceType::c24c08) : data});
        const std::size_t mark = dev.rig.log_lines().size();
        PassLink link{dev.rig.channels->serial(),
                      dev.rig.clock,
                      dev.rig.speaker,
                      device_type_info(DeviceType::c24c08),
                      {},
                      0,
                      &dev.rig.session.state.fast_link};
        const ByteSource bytes = [&data](int address) {
            return static_cast<unsigned char>(data[static_cast<std::size_t>(address)]);
        };
        TransportReport report;
        if (program) {
            PassObserver observer;
            report = WriteAndCheckPass(link, bytes, observer).transport;
        } else if (c.pass == std::string("V")) {
            VerifyObserver observer;
            report = VerifyPass(link, bytes, observer).transport;
        } else {
            PassObserver observer;
            report = ReadPass(
                         link, [](int, int) {}, observer)
                         .transport;
        }
        EXPECT_EQ(report.plain_from, c.plain_from);
        EXPECT_EQ(report.retried, c.retried);
        if (!c.fast || !c.plain_from) continue;
        // The frames at 9600 begin at that address; no plain command goes out.
        std::vector<std::string> log = dev.rig.log_lines();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(mark));
        const char* plain_command = program ? "57 " : "52 ";
        const std::vector<Frame> slow = frames_at_9600(log);
        ASSERT_FALSE(slow.empty());
        EXPECT_EQ(slow.front().address, *c.plain_from);
        EXPECT_EQ(lines_starting(log, plain_command), 0U);
        if (program) {
            EXPECT_EQ(dev.chip(), data);
        }
    }
}

// The virtual time of a 24C256 Read, Program and Verify with the box's wire timing, fast and
// plain, printed for the record: no assertion on a time.
TEST(FastLink, MeasuredOnTheVirtualClock) {
    const std::string data = byte_pattern(32768, 7, 3);
    const Command commands[] = {{DeviceType::c24c256, "R", data, "", "timing=wire"},
                                {DeviceType::c24c256, "P", erased(DeviceType::c24c256), data, "timing=wire"},
                                {DeviceType::c24c256, "V", data, data, "timing=wire"}};
    for (const Command& c : commands) {
        double seconds[2] = {};
        for (const bool fast : {false, true}) {
            DeviceRig dev(
                {.type = DeviceType::c24c256, .box_options = (fast ? "fast," : "") + c.box_options, .chip = c.chip});
            dev.rig.set_buffer(c.buffer);
            dev.run(c.choice);
            const std::vector<double> times = dev.run_times();
            seconds[fast ? 1 : 0] = times.back() - times.front();  // the "N" to the last exchange
            EXPECT_EQ(dev.chip(), data);
            EXPECT_EQ(dev.rig.buffer(), data);
        }
        std::printf("24C256 %s: plain %.3f s, fast %.3f s, %.0fx\n", c.choice.c_str(), seconds[0], seconds[1],
                    seconds[0] / seconds[1]);
        RecordProperty(c.choice + "_plain_s", std::to_string(seconds[0]));
        RecordProperty(c.choice + "_fast_s", std::to_string(seconds[1]));
    }
}

}  // namespace
}  // namespace cobaltine::testing
