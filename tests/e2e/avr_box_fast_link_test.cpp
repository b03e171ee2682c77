// The firmware in simulation on the fast link, spoken over the pseudo-terminal by a client
// that switches its own line rate as the program does: a table of frames per chip, each
// reply held to what the chip holds, the box log held to one line per frame, and the box's
// limits (a refused enter, a byte at the wrong rate, a frame's gap, the idle limit).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/box_log.hpp"
#include "support/box_server.hpp"
#include "support/patterns.hpp"
#include "support/raw_line.hpp"
#include "support/temp_dir.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {
namespace {

using namespace std::chrono_literals;
using testing::RawLine;

using testing::bytes;

using wire::with_crc;

std::string header(char letter, unsigned address, unsigned count, std::uint8_t mode = wire::one_byte_mode) {
    return wire::frame_header(static_cast<std::uint8_t>(letter), address, count, mode);
}

std::string leave() { return with_crc("q"); }

// The log without its times.
std::string exchanges_of(const std::string& log) {
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line)) out += line.substr(line.find(' ') + 1) + "\n";
    return out;
}

std::string log_line(const std::string& in, const std::string& out) {
    return exchanges_of(sim::format_log_line(Duration{0}, in, out));
}

// One frame (or stray bytes) and how to know its reply.
struct Step {
    enum class Kind { read, write, raw } kind;
    unsigned address = 0;
    unsigned count = 0;
    std::string bytes;  // raw: sent as they are
    std::string reply;  // raw: the reply
};
Step read(unsigned address, unsigned count) { return {Step::Kind::read, address, count, {}, {}}; }
Step write(unsigned address, unsigned count) { return {Step::Kind::write, address, count, {}, {}}; }
Step raw(std::string bytes, std::string reply) { return {Step::Kind::raw, 0, 0, std::move(bytes), std::move(reply)}; }

// What the chip holds, as the test wrote it: the frame of a step and its reply.
class Chip {
public:
    explicit Chip(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& bytes() const { return bytes_; }

    // mode: the enter's, which sets the frames' form.
    std::pair<std::string, std::string> exchange(const Step& step, std::uint8_t mode) {
        if (step.kind == Step::Kind::raw) return {step.bytes, step.reply};
        if (step.kind == Step::Kind::read) {
            const std::string frame = header('r', step.address, step.count, mode);
            return {with_crc(frame), with_crc(frame + cells(step.address, step.count))};
        }
        const std::string data = testing::byte_pattern(step.count, 5, static_cast<int>(step.address + 1));
        if (!bytes_.empty()) bytes_.replace(step.address, data.size(), data);
        const std::string frame = header('w', step.address, step.count, mode);
        return {with_crc(frame + data), with_crc(frame + cells(step.address, step.count))};
    }

private:
    // An empty socket reads as the idle bus.
    std::string cells(unsigned address, unsigned count) const {
        return bytes_.empty() ? std::string(count, '\xFF') : bytes_.substr(address, count);
    }
    std::string bytes_;
};

struct Case {
    const char* name;
    const char* options;  // the chip and the timing
    std::size_t size;     // 0: no chip
    std::uint8_t rate_code;
    std::uint8_t mode;
    std::vector<Step> steps;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const std::string bad_crc_read = [] {
    std::string frame = with_crc(header('r', 0, 4));
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}();

const std::vector<Step> small_chip_steps = {
    read(0x00, 256),
    write(0x10, 8),
    read(0x10, 8),
    read(0xF8, 8),
    raw(bad_crc_read, "?"),
    raw(with_crc(header('r', 0xF0, 32)), "?"),                         // across the end of a 256-byte block
    raw(with_crc(header('w', 0x00, 0)), "?"),                          // a write of no bytes
    raw(with_crc(header('w', 0x00, 65) + std::string(65, 'A')), "?"),  // more than a page
    raw("Z", ""),                                                      // starts no frame
    read(0x20, 1)};

const Case cases[] = {
    {"24C02 at 1 Mbaud: reads, a page, refused frames, a stray byte", "chip=24c02,timing=fast", 256, wire::rate_code_1m,
     0, small_chip_steps},
    {"the same in real time", "chip=24c02,timing=wire", 256, wire::rate_code_1m, 0, small_chip_steps},
    {"24C16 at 500 kbaud: block selects from the address",
     "chip=24c16,timing=fast",
     2048,
     wire::rate_code_500k,
     0,
     {write(0x5F0, 16), read(0x500, 256), read(0x5F0, 16), read(0x7FF, 1), write(0x000, 16), read(0x000, 16)}},
    {"24C256 at 250 kbaud: two-byte addresses, a 64-byte page",
     "chip=24c256,timing=fast",
     32768,
     wire::rate_code_250k,
     1,
     {read(0x7F00, 256), write(0x1240, 64), read(0x1240, 64), read(0x1200, 256)}},
    {"24C512 at 1 Mbaud: two-byte addresses to FFFFh, a 128-byte page",
     "chip=24c512,timing=fast",
     65536,
     wire::rate_code_1m,
     1,
     {write(0xFF80, 128), read(0xFF00, 256), read(0x7F80, 128),
      raw(with_crc(header('w', 0x0000, 129) + std::string(129, 'A')), "?"), read(0x0000, 8)}},
    {"24CM01 in wide mode: address bit 16 from the frame's third address byte",
     "chip=24cm01,timing=fast",
     131072,
     wire::rate_code_1m,
     3,
     {write(0x1FF00, 256), read(0x1FF00, 256), read(0x0FF00, 256), write(0x0AB80, 128), read(0x0AB00, 256),
      read(0x1AB00, 256)}},
    {"24CM02 in wide mode at 500 kbaud: each 64 KB block, whole pages, refused across a block",
     "chip=24cm02,timing=wire",
     262144,
     wire::rate_code_500k,
     3,
     {write(0x3FF00, 256), write(0x2FF00, 256), write(0x1FF00, 256), read(0x3FF00, 256), read(0x2FF00, 256),
      read(0x1FF00, 256), read(0x0FF00, 256),
      raw(with_crc(header('w', 0x10080, 256, wire::wide_mode) + std::string(256, 'A')), "?"), read(0x10080, 128)}},
    {"24C00: byte by byte",
     "chip=24c00,timing=fast",
     16,
     wire::rate_code_1m,
     0,
     {read(0x00, 16), write(0x05, 1), read(0x00, 16)}},
    {"no chip: FFh read and read back",
     "chip=none,timing=fast",
     0,
     wire::rate_code_1m,
     0,
     {read(0x00, 4), write(0x00, 2)}},
};

// Sends "X" at 9600 and, once it is answered, sets the line to the fast rate and keeps the
// switch guard.
void enter(RawLine& line, std::uint8_t rate_code, std::uint8_t mode) {
    line.send(bytes({'X', rate_code, mode}));
    // The whole enter and its CRC (the answer was "X" and the rate code before).
    ASSERT_EQ(line.receive(wire::enter_answer_length, 5s), wire::enter_answer(bytes({'X', rate_code, mode})));
    ASSERT_TRUE(line.set_rate(wire::line_rate_of(rate_code)));
    std::this_thread::sleep_for(std::chrono::milliseconds(wire::switch_guard_ms));
}

class AvrBoxFastLink : public ::testing::TestWithParam<Case> {};

TEST_P(AvrBoxFastLink, FramesAnswerAsTheChipHolds) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    const Case& c = GetParam();
    TempDir dir;
    std::string options = std::string(c.options) + ",log=" + dir.file("avr.log");
    const std::string initial = testing::byte_pattern(c.size, 7, 3);
    if (c.size > 0) {
        dir.write("chip.bin", initial);
        options += ",image=" + dir.file("chip.bin");
    }
    testing::BoxServerProcess avr(testing::avr_box(), options);
    RawLine line(avr.slave_path());
    ASSERT_TRUE(line.is_open());

    std::string expected_log =
        log_line(bytes({'X', c.rate_code, c.mode}), wire::enter_answer(bytes({'X', c.rate_code, c.mode})));
    enter(line, c.rate_code, c.mode);
    Chip chip(initial);
    for (const Step& step : c.steps) {
        const auto [frame, reply] = chip.exchange(step, c.mode);
        SCOPED_TRACE(::testing::PrintToString(frame));
        line.send(frame);
        EXPECT_EQ(line.receive(reply.size(), 5s), reply);
        if (reply.empty()) {
            EXPECT_EQ(line.receive(1, 50ms), "");
        }
        expected_log += log_line(frame, reply);
    }
    line.send(leave());
    EXPECT_EQ(line.receive(3, 5s), leave());
    expected_log += log_line(leave(), leave());
    // Plain again, at 9600 and in the mode of the "X".
    ASSERT_TRUE(line.set_rate(wire::plain_line_rate));
    line.send("N");
    EXPECT_EQ(line.receive(1, 5s), std::string(1, static_cast<char>(wire::fast_link_hello)));
    expected_log += log_line("N", std::string(1, static_cast<char>(wire::fast_link_hello)));
    EXPECT_EQ(avr.stop(), 0);

    EXPECT_EQ(exchanges_of(dir.read("avr.log")), expected_log);
    if (c.size > 0) {
        EXPECT_EQ(dir.read("chip.bin"), chip.bytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AvrBoxFastLink, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& p) { return "case" + std::to_string(p.index); });

TEST(AvrBoxFastLinkLimits, EnterRefusesARateOrModeItHasNot) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    testing::BoxServerProcess avr(testing::avr_box(), "chip=24c02,timing=fast");
    RawLine line(avr.slave_path());
    ASSERT_TRUE(line.is_open());
    for (const std::string& refused : {bytes({'X', 0, 0}), bytes({'X', 4, 0}), bytes({'X', wire::rate_code_1m, 2})}) {
        line.send(refused);
        EXPECT_EQ(line.receive(1, 5s), "?");
        // What comes right behind a refused enter is no command (the next enter came at once before).
        line.send(bytes({'R', 0x00}));
        EXPECT_EQ(line.receive(1, 100ms), "");
    }
    line.send(bytes({'R', 0x00}));
    EXPECT_EQ(line.receive(1, 5s), "\xFF") << "still plain at 9600";
}

// Frames sent right behind a write come in while its write cycle runs: the write's reply comes
// whole, then a frame damaged on the way is refused and the next one answered; a frame cut
// short behind a write is dropped after the gap.
TEST(AvrBoxFastLinkLimits, FramesBehindAWriteComeInDuringItsWriteCycle) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    TempDir dir;
    dir.write("chip.bin", std::string(256, '\x5A'));
    testing::BoxServerProcess avr(testing::avr_box(), "chip=24c02,timing=wire,image=" + dir.file("chip.bin"));
    RawLine line(avr.slave_path());
    ASSERT_TRUE(line.is_open());
    enter(line, wire::rate_code_1m, 0);
    const std::string data = testing::byte_pattern(8, 3, 1);
    const std::string write_frame = header('w', 0x10, 8);
    const std::string write_reply = with_crc(write_frame + data);
    const std::string read_frame = with_crc(header('r', 0x10, 8));
    const std::string read_reply = with_crc(header('r', 0x10, 8) + data);

    line.send(with_crc(write_frame + data) + bad_crc_read + read_frame);
    EXPECT_EQ(line.receive(write_reply.size() + 1 + read_reply.size(), 5s), write_reply + "?" + read_reply);

    line.send(with_crc(write_frame + data) + read_frame.substr(0, 3));
    EXPECT_EQ(line.receive(write_reply.size(), 5s), write_reply);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * wire::frame_gap_ms));
    line.send(read_frame);
    EXPECT_EQ(line.receive(read_reply.size(), 5s), read_reply) << "the frame cut short dropped";
    EXPECT_EQ(line.receive(1, 50ms), "");
    EXPECT_EQ(avr.stop(), 0);
    EXPECT_EQ(dir.read("chip.bin").substr(0x10, 8), data);
}

// A read kept open goes on only into the cell after its last. A client may send a read of the
// same block's start again while the first still streams (its next cell carried out of the
// word address, back to the start): that read is addressed afresh and gives the block again.
TEST(AvrBoxFastLinkLimits, AReadOfTheSameBlockStartSentWhileTheFirstStreamsIsAddressedAfresh) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    struct StreamCase {
        const char* chip;
        std::size_t size;
        std::uint8_t mode;
        unsigned address;
    };
    for (const StreamCase& c :
         {StreamCase{"24c16", 2048, wire::one_byte_mode, 0x300}, StreamCase{"24c02", 256, wire::one_byte_mode, 0},
          StreamCase{"24c512", 65536, wire::two_byte_mode, 0xFF00}}) {
        SCOPED_TRACE(c.chip);
        TempDir dir;
        const std::string contents = testing::block_pattern(c.size);
        dir.write("chip.bin", contents);
        testing::BoxServerProcess avr(testing::avr_box(),
                                      std::string("chip=") + c.chip + ",timing=fast,image=" + dir.file("chip.bin"));
        RawLine line(avr.slave_path());
        ASSERT_TRUE(line.is_open());
        enter(line, wire::rate_code_1m, c.mode);
        const std::string frame = with_crc(header('r', c.address, 256, c.mode));
        const std::string reply = with_crc(header('r', c.address, 256, c.mode) + contents.substr(c.address, 256));
        line.send(frame + frame);
        EXPECT_EQ(::testing::PrintToString(line.receive(2 * reply.size(), 5s)),
                  ::testing::PrintToString(reply + reply));
        EXPECT_EQ(avr.stop(), 0);
    }
}

// A frame at the wrong rate is lost; a partial frame is dropped after the gap; after the idle
// limit without a frame the box is plain at 9600 by itself.
TEST(AvrBoxFastLinkLimits, WrongRateGapAndIdleLimit) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    TempDir dir;
    dir.write("chip.bin", std::string(256, '\x5A'));
    testing::BoxServerProcess avr(testing::avr_box(), "chip=24c02,timing=fast,image=" + dir.file("chip.bin"));
    RawLine line(avr.slave_path());
    ASSERT_TRUE(line.is_open());
    const std::string read_frame = with_crc(header('r', 0x10, 2));
    const std::string read_reply = with_crc(header('r', 0x10, 2) + "\x5A\x5A");

    line.send(bytes({'X', wire::rate_code_1m, 0}));
    ASSERT_EQ(line.receive(wire::enter_answer_length, 5s), wire::enter_answer(bytes({'X', wire::rate_code_1m, 0})));
    line.send(read_frame);  // still at 9600
    EXPECT_EQ(line.receive(1, 200ms), "") << "a frame sent at 9600 to the box at 1 Mbaud";

    ASSERT_TRUE(line.set_rate(1'000'000));
    line.send(read_frame.substr(0, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * wire::frame_gap_ms));
    line.send(read_frame);
    EXPECT_EQ(line.receive(read_reply.size(), 5s), read_reply) << "the partial frame dropped";

    std::this_thread::sleep_for(std::chrono::milliseconds(wire::surely_plain_ms));
    line.send(read_frame);
    EXPECT_EQ(line.receive(1, 200ms), "") << "the box past its idle limit at 1 Mbaud";
    ASSERT_TRUE(line.set_rate(wire::plain_line_rate));
    line.send(bytes({'R', 0x10}));
    EXPECT_EQ(line.receive(1, 5s), "\x5A");
}

}  // namespace
}  // namespace cobaltine
