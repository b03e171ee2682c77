// The window of the fast link: the next frame goes out while the box carries out the one
// before. What a fault, a fallback, a stop and the end of a pass do to the frame in flight.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "device/passes.hpp"
#include "link/pass_link.hpp"
#include "support/device_rig.hpp"
#include "support/log_line.hpp"
#include "support/patterns.hpp"

namespace cobaltine::testing {
namespace {

// 24C08: 1024 bytes, read blocks of 256, pages of 16, one-byte addresses.
constexpr DeviceType type = DeviceType::c24c08;
constexpr int chip_size = 1024;

using Frame = LoggedFrame;

// The read and write frames the box took, in order; and whether a leave followed them.
struct Taken {
    std::vector<Frame> frames;
    bool left = false;
};

Taken taken_of(const std::vector<std::string>& log) {
    Taken taken;
    for (const std::string& line : log) {
        if (line.starts_with("71 ")) taken.left = true;
        if (const std::optional<Frame> frame = logged_frame(line)) taken.frames.push_back(*frame);
    }
    return taken;
}

// Stops once the pass is at an address: the first address after a run, or the run's last.
class StopAt final : public PassObserver {
public:
    explicit StopAt(int address) : address_(address) {}
    void at_address(int address) override { reached_ = reached_ || address == address_; }
    bool stop_requested() override { return reached_; }

private:
    int address_;
    bool reached_ = false;
};

struct Outcome {
    std::string bytes;  // what a Read got; the chip after a Program
    int addresses_done = 0;
    bool stopped = false;
    TransportReport transport;
    Taken taken;
};

// A Read ('R') or Program ('P') of the 24C08 on the fast box with the options given; a
// Program writes data over an erased chip. stop_at: an address at which the pass is stopped.
Outcome run_pass(char pass, const std::string& options, const std::string& data, std::optional<int> stop_at = {}) {
    DeviceRig dev(
        {.type = type, .box_options = "fast," + options, .chip = pass == 'P' ? std::string(chip_size, '\xFF') : data});
    const std::size_t mark = dev.rig.log_lines().size();
    PassLink link{dev.rig.channels->serial(),      dev.rig.clock, dev.rig.speaker, device_type_info(type), {}, 0,
                  &dev.rig.session.state.fast_link};
    StopAt stop(stop_at.value_or(-1));
    PassObserver go_on;
    PassObserver& observer = stop_at ? static_cast<PassObserver&>(stop) : go_on;
    Outcome outcome;
    if (pass == 'P') {
        const WriteResult result = WriteAndCheckPass(
            link, [&data](int address) { return static_cast<unsigned char>(data[static_cast<std::size_t>(address)]); },
            observer);
        outcome.bytes = dev.chip();
        outcome.addresses_done = result.addresses_done;
        outcome.stopped = result.stopped;
        outcome.transport = result.transport;
    } else {
        outcome.bytes.assign(chip_size, '\0');
        const ReadResult result = ReadPass(
            link,
            [&outcome](int address, int answer) {
                outcome.bytes[static_cast<std::size_t>(address)] = static_cast<char>(answer);
            },
            observer);
        outcome.addresses_done = result.addresses_done;
        outcome.stopped = result.stopped;
        outcome.transport = result.transport;
    }
    std::vector<std::string> log = dev.rig.log_lines();
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(mark));
    outcome.taken = taken_of(log);
    return outcome;
}

// A reply that fails while the frame after it is in flight: that frame is carried out by the
// box but its reply is thrown away and the frame asked again once the failed one has been
// sent again alone. Its bytes are never counted: a flaky cell in it reads wrong in the
// reply thrown away and right in the one asked again, so the Read gets the chip's byte and
// the Program's retry rule sees no miss.
TEST(FastLinkWindow, AFailedReplyThrowsAwayTheFrameInFlightBehindIt) {
    struct Case {
        char pass;
        const char* options;            // frame 1 is the status; frame k after it the (k-1)th block or page
        std::vector<Frame> from_third;  // the frames the box took from the third on
    };
    const Case cases[] = {
        // A read goes out behind another once that one's reply has begun to come.
        {'R', "flip_reply=3,flaky=0x205:1", {{'r', 256, 256}, {'r', 512, 256}, {'r', 256, 256}, {'r', 512, 256}}},
        // The box refuses the frame as it took it, its address byte flipped.
        {'P', "flip_request=3,flaky=0x25:1", {{'w', 0xFF10, 16}, {'w', 32, 16}, {'w', 16, 16}, {'w', 32, 16}}},
        {'P', "flip_reply=3,flaky=0x25:1", {{'w', 16, 16}, {'w', 32, 16}, {'w', 16, 16}, {'w', 32, 16}}},
        {'P', "lose_reply=3,flaky=0x25:1", {{'w', 16, 16}, {'w', 32, 16}, {'w', 16, 16}, {'w', 32, 16}}},
    };
    const std::string data = byte_pattern(chip_size, 11, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.pass) + " with " + c.options);
        const Outcome outcome = run_pass(c.pass, c.options, data);
        EXPECT_EQ(outcome.bytes, data);
        EXPECT_EQ(outcome.addresses_done, chip_size);
        EXPECT_EQ(outcome.transport.plain_from, std::nullopt);
        EXPECT_TRUE(outcome.transport.retried.empty());
        ASSERT_GE(outcome.taken.frames.size(), 1 + c.from_third.size());
        const std::vector<Frame> from_third(
            outcome.taken.frames.begin() + 1,
            outcome.taken.frames.begin() + 1 + static_cast<std::ptrdiff_t>(c.from_third.size()));
        EXPECT_EQ(from_third, c.from_third);
        EXPECT_TRUE(outcome.taken.left);
    }
}

// The fast rate failing twice in a row in the middle of a Program while the next page is in
// flight: the frames at 9600 go on from the failed page, the page in flight is written again
// with the same bytes, and the chip ends as it would without the fault.
TEST(FastLinkWindow, AFallbackInTheMiddleOfAWindowedProgramCarriesOnFromTheFailedPage) {
    struct Case {
        const char* options;
        int plain_from;
    };
    const Case cases[] = {
        {"flip_reply=10;12", 128},   // page 128, then its resend (frame 11 went out behind it)
        {"stop_reply=20", 288},      // the box starts afresh in the middle of a reply
        {"lose_reply=65;66", 1008},  // the last page and its resend (nothing behind it)
    };
    const std::string data = byte_pattern(chip_size, 7, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Outcome outcome = run_pass('P', c.options, data);
        EXPECT_EQ(outcome.bytes, data);
        EXPECT_EQ(outcome.addresses_done, chip_size);
        EXPECT_EQ(outcome.transport.plain_from, c.plain_from);
        EXPECT_TRUE(outcome.transport.retried.empty());
        // Every page written at least once, in order, and the last of them the chip's last.
        int next = 0;
        for (const Frame& f : outcome.taken.frames)
            if (f.address == next) next += f.count;
        EXPECT_EQ(next, chip_size);
        EXPECT_EQ(outcome.taken.frames.back(), (Frame{'w', chip_size - 16, 16}));
        EXPECT_TRUE(outcome.taken.left);
    }
}

// A stop between frames: the frame sent ahead has gone out and is answered before the leave,
// its bytes are not counted, and nothing goes out after it. A stop asked at the last run is
// no stop: no frame goes beyond the chip's end.
TEST(FastLinkWindow, AStopBetweenFramesEndsAfterTheFrameInFlight) {
    struct Case {
        char pass;
        int stop_at;   // the address the observer stops at
        int done;      // the addresses the pass counts
        bool stopped;  // false: the pass was through
        Frame last;    // the last frame the box took
    };
    const Case cases[] = {
        {'R', 255, 256, true, {'r', 256, 256}},   {'R', 511, 512, true, {'r', 512, 256}},
        {'R', 767, 768, true, {'r', 768, 256}},   {'R', 1023, chip_size, false, {'r', 768, 256}},
        {'P', 15, 16, true, {'w', 16, 16}},       {'P', 511, 512, true, {'w', 512, 16}},
        {'P', 1007, 1008, true, {'w', 1008, 16}}, {'P', 1023, chip_size, false, {'w', 1008, 16}},
    };
    const std::string data = byte_pattern(chip_size, 5, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.pass) + " stopped at " + std::to_string(c.stop_at));
        const Outcome outcome = run_pass(c.pass, "", data, c.stop_at);
        EXPECT_EQ(outcome.stopped, c.stopped);
        EXPECT_EQ(outcome.addresses_done, c.done);
        ASSERT_FALSE(outcome.taken.frames.empty());
        EXPECT_EQ(outcome.taken.frames.back(), c.last);
        EXPECT_TRUE(outcome.taken.left);
        if (c.pass == 'R') {
            // Nothing of the frame in flight reached the Read's sink.
            EXPECT_EQ(outcome.bytes.substr(0, static_cast<std::size_t>(c.done)),
                      data.substr(0, static_cast<std::size_t>(c.done)));
            EXPECT_EQ(outcome.bytes.substr(static_cast<std::size_t>(c.done)),
                      std::string(static_cast<std::size_t>(chip_size - c.done), '\0'));
        } else {
            // The page in flight was written with the bytes the pass would have written there.
            const auto written = static_cast<std::size_t>(c.last.address + c.last.count);
            EXPECT_EQ(outcome.bytes.substr(0, written), data.substr(0, written));
            EXPECT_EQ(outcome.bytes.substr(written), std::string(chip_size - written, '\xFF'));
        }
    }
}

}  // namespace
}  // namespace cobaltine::testing
