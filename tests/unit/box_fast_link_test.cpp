// The emulator's side of the fast link: "X", the frames r, w and q on the chip model, the
// rates both ways, the idle return, the frame gap, the frame faults and the wire time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/box_engine.hpp"
#include "support/engine_harness.hpp"
#include "support/patterns.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::sim {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using testing::byte_pattern;
using namespace std::string_literals;

constexpr std::uint32_t plain = wire::plain_line_rate;
constexpr std::uint32_t fast = 1'000'000;

using testing::bytes;

std::string read_frame(std::uint32_t address, unsigned count) {
    return wire::with_crc(wire::frame_header(wire::frame_read, address, count));
}

std::string write_frame(std::uint32_t address, const std::string& data) {
    return wire::with_crc(wire::frame_header(wire::frame_write, address, static_cast<unsigned>(data.size())) + data);
}

// The reply to a read or write frame that brought data.
std::string data_reply(char letter, std::uint32_t address, const std::string& data) {
    return wire::with_crc(
        wire::frame_header(static_cast<std::uint8_t>(letter), address, static_cast<unsigned>(data.size())) + data);
}

const std::string leave = wire::with_crc("q");
const std::string refused = "?";
const std::string hello(1, static_cast<char>(wire::fast_link_hello));  // a fast box's answer to "N"
std::string enter(int mode) { return bytes({'X', wire::rate_code_1m, mode}); }
// The box's answer: everything it took, and their CRC.
std::string entered(int mode) { return wire::enter_answer(enter(mode)); }

using Harness = testing::EngineHarness;

struct Exchange {
    std::string sent;
    std::string answered;
};

struct Case {
    const char* name;
    const char* options;
    std::vector<Exchange> exchanges;
};

void run(const Case& c) {
    Harness h(c.options);
    for (std::size_t i = 0; i < c.exchanges.size(); ++i) {
        EXPECT_EQ(h.send(c.exchanges[i].sent), c.exchanges[i].answered) << c.name << ", exchange " << i;
    }
}

TEST(BoxFastLink, FramesAnswerAsTheLinkSays) {
    const std::string page = byte_pattern(64, 3, 1);
    const std::string block = std::string(192, '\xFF') + page;
    std::string chip00(16, '\xFF');
    chip00[5] = 0x5A;
    const Case cases[] = {
        {"the hello byte answers N; the firmware text is the version alone",
         "timing=fast,fast",
         {{"N", hello}, {"F", "1.0"}}},
        {"24C02: write, read back, read across what was written",
         "timing=fast,fast",
         {{enter(0), entered(0)},
          {write_frame(8, bytes({1, 2, 3})), data_reply('w', 8, bytes({1, 2, 3}))},
          {read_frame(6, 6), data_reply('r', 6, bytes({0xFF, 0xFF, 1, 2, 3, 0xFF}))},
          {read_frame(0x100, 2), data_reply('r', 0x100, bytes({0xFF, 0xFF}))},  // no block 1: select A2h
          {leave, leave},
          {"N", hello}}},
        {"24C00 byte by byte",
         "timing=fast,fast,chip=24c00",
         {{enter(0), entered(0)},
          {write_frame(5, bytes({0x5A})), data_reply('w', 5, bytes({0x5A}))},
          {read_frame(0, 16), data_reply('r', 0, chip00)}}},
        {"24C16: the block goes into the select",
         "timing=fast,fast,chip=24c16",
         {{enter(0), entered(0)},
          {write_frame(0x701, bytes({0xAA, 0xBB})), data_reply('w', 0x701, bytes({0xAA, 0xBB}))},
          {read_frame(0x001, 2), data_reply('r', 0x001, bytes({0xFF, 0xFF}))},
          {read_frame(0x700, 3), data_reply('r', 0x700, bytes({0xFF, 0xAA, 0xBB}))}}},
        {"24C256: a page of 64 lands, a read of 256 sees it",
         "timing=fast,fast,chip=24c256",
         {{enter(1), entered(1)},
          {write_frame(0x7FC0, page), data_reply('w', 0x7FC0, page)},
          {read_frame(0x7F00, 256), data_reply('r', 0x7F00, block)}}},
        {"empty socket reads FFh",
         "timing=fast,fast,chip=none",
         {{enter(0), entered(0)}, {write_frame(0, bytes({7})), data_reply('w', 0, bytes({0xFF}))}}},
        {"refused frames: CRC, write counts, a read across its block",
         "timing=fast,fast",
         {{enter(0), entered(0)},
          {read_frame(0, 1).substr(0, 5) + '\x00', refused},
          {write_frame(0, ""), refused},
          {write_frame(0, std::string(65, '\x11')), refused},
          {read_frame(0xF0, 0x11), refused},
          {wire::with_crc("q").substr(0, 2) + '\x00', refused},
          {read_frame(0xF0, 0x10), data_reply('r', 0xF0, std::string(16, '\xFF'))}}},
        {"a byte that starts no frame is dropped",
         "timing=fast,fast",
         {{enter(0), entered(0)}, {"N", ""}, {read_frame(0, 1), data_reply('r', 0, bytes({0xFF}))}}},
        {"flaky: each byte read at the address counts",
         "timing=fast,fast,flaky=0x11:1",
         {{enter(0), entered(0)},
          {read_frame(0x10, 3), data_reply('r', 0x10, bytes({0xFF, 0x00, 0xFF}))},
          {read_frame(0x10, 3), data_reply('r', 0x10, bytes({0xFF, 0xFF, 0xFF}))}}},
        {"drop: frames count as commands", "timing=fast,fast,drop=1", {{enter(0), entered(0)}, {read_frame(0, 1), ""}}},
    };
    for (const Case& c : cases) run(c);
}

// Wide mode's frames, each with address bits 23:16 ahead of the two-byte address.
std::string wide_read(std::uint32_t address, unsigned count) {
    return wire::with_crc(wire::frame_header(wire::frame_read, address, count, wire::wide_mode));
}
std::string wide_write(std::uint32_t address, const std::string& data) {
    return wire::with_crc(
        wire::frame_header(wire::frame_write, address, static_cast<unsigned>(data.size()), wire::wide_mode) + data);
}
std::string wide_reply(char letter, std::uint32_t address, const std::string& data) {
    return wire::with_crc(wire::frame_header(static_cast<std::uint8_t>(letter), address,
                                             static_cast<unsigned>(data.size()), wire::wide_mode) +
                          data);
}

// The chips past 64 KB: each 64 KB block is reached by the address bits above the two-byte
// address, a 256-byte page goes in one write, and a frame past the largest page or across a
// 256-byte block is refused; the 24C512 takes its 128-byte page in two-byte mode.
TEST(BoxFastLink, WideModeReachesEveryBlockInWholePages) {
    const std::string page = byte_pattern(256, 5, 9);
    const std::string half = page.substr(0, 128);
    const std::string status_wide = wire::with_crc("s"s + bytes({wire::rate_code_1m, wire::wide_mode, 1}));
    const Case cases[] = {
        {"24CM02: a page in the last block, read there and nowhere else",
         "timing=fast,fast,chip=24cm02",
         {{enter(3), entered(3)},
          {wire::with_crc("s"), status_wide},
          {wide_write(0x3FF00, page), wide_reply('w', 0x3FF00, page)},
          {wide_read(0x3FF00, 256), wide_reply('r', 0x3FF00, page)},
          {wide_read(0x2FF00, 4), wide_reply('r', 0x2FF00, std::string(4, '\xFF'))},
          {wide_read(0x0FF00, 4), wide_reply('r', 0x0FF00, std::string(4, '\xFF'))},
          {wide_read(0x7FF00, 2), wide_reply('r', 0x7FF00, page.substr(0, 2))},  // bit 18 wraps
          {leave, leave},
          // Plain in wide mode again: "C" gives bits 17:16.
          {bytes({'C', 0xA6}), ""},
          {bytes({'R', 0x01, 0xFF}), page.substr(1, 1)}}},
        {"24CM01: bit 16 in the select, bit 17 is a pin",
         "timing=fast,fast,chip=24cm01",
         {{enter(3), entered(3)},
          {wide_write(0x1AB80, half), wide_reply('w', 0x1AB80, half)},
          {wide_read(0x0AB80, 2), wide_reply('r', 0x0AB80, bytes({0xFF, 0xFF}))},
          {wide_read(0x1AB80, 128), wide_reply('r', 0x1AB80, half)},
          {wide_read(0x3AB80, 2), wide_reply('r', 0x3AB80, bytes({0xFF, 0xFF}))}}},  // no chip at A6h
        {"wide mode refuses a write across its block and a read across it",
         "timing=fast,fast,chip=24cm02",
         {{enter(3), entered(3)},
          {wide_write(0x10001, page), refused},
          {wide_write(0x100C0, half), refused},
          {wide_read(0x100F0, 0x11), refused},
          {wide_write(0x100FF, page.substr(0, 1)), wide_reply('w', 0x100FF, page.substr(0, 1))}}},
        {"24C512: a 128-byte page in two-byte mode, more refused",
         "timing=fast,fast,chip=24c512",
         {{enter(1), entered(1)},
          {write_frame(0xFF80, half), data_reply('w', 0xFF80, half)},
          {read_frame(0xFF00, 256), data_reply('r', 0xFF00, std::string(128, '\xFF') + half)},
          {write_frame(0x0000, page.substr(0, 129)), refused}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(BoxFastLink, WithoutFastAnXIsAnIgnoredByte) {
    Harness h("timing=fast");
    EXPECT_EQ(h.send("F" + enter(0) + "N"), "1.0N");
    EXPECT_EQ(h.log, (std::vector<std::string>{"0.000000 46 -> 31 2E 30", "0.000000 58 -> -", "0.000000 03 -> -",
                                               "0.000000 00 -> -", "0.000000 4E -> 4E"}));
}

TEST(BoxFastLink, FaultsHitTheFramesTheyName) {
    std::string flipped = data_reply('r', 0, bytes({0xFF, 0xFF}));
    flipped[4] = 0x00;
    std::string flipped_leave = leave;
    flipped_leave.back() = static_cast<char>(~flipped_leave.back());
    const Case cases[] = {
        {"flip_request: the second frame is refused",
         "timing=fast,fast,flip_request=2",
         {{enter(0), entered(0)},
          {read_frame(0, 1), data_reply('r', 0, bytes({0xFF}))},
          {write_frame(0, bytes({1})), refused},
          {read_frame(0, 1), data_reply('r', 0, bytes({0xFF}))}}},
        {"flip_reply: a data byte, or the last byte without data",
         "timing=fast,fast,flip_reply=1;2",
         {{enter(0), entered(0)}, {read_frame(0, 2), flipped}, {leave, flipped_leave}}},
        {"lose_reply: carried out, reply lost",
         "timing=fast,fast,lose_reply=1",
         {{enter(0), entered(0)},
          {write_frame(0, bytes({0x42})), ""},
          {read_frame(0, 1), data_reply('r', 0, bytes({0x42}))}}},
        {"stop_reply: half the reply, then a fresh plain box in one-byte mode",
         "timing=fast,fast,chip=24c64,stop_reply=1",
         {{enter(1), entered(1)},
          {write_frame(0x100, bytes({0x42})), data_reply('w', 0x100, bytes({0x42})).substr(0, 3)},
          {bytes({'R', 0}), bytes({0xFF})},
          {"F", "1.0"}}},
    };
    for (const Case& c : cases) run(c);
}

// An enter the box cannot parse is refused, and what follows it right behind is no plain
// command: the box drops bytes until the line has been quiet, then is plain as before.
// (This case was a row of the table above; its exchanges now need the quiet gaps.)
TEST(BoxFastLink, UnknownRateOrModeIsRefusedAndWhatFollowsIsDroppedUntilQuiet) {
    Harness h("timing=fast,fast,chip=24c02");
    const milliseconds quiet{wire::enter_refused_quiet_ms + 1};
    EXPECT_EQ(h.send(bytes({'X', 4, 0}), Instant{}), refused);
    EXPECT_EQ(h.send(bytes({'W', 3, 0}), Instant{}), "");  // right behind: dropped, nothing written
    EXPECT_EQ(h.send(bytes({'X', 3, 2}), Instant{quiet}), refused);
    EXPECT_EQ(h.send("N", Instant{2 * quiet}), hello);
    EXPECT_EQ(h.send(read_frame(0, 1), Instant{2 * quiet}), "");
    EXPECT_EQ(h.send(bytes({'R', 3}), Instant{2 * quiet}), "\xFF");  // 0003h still erased
}

// Wire timing from here on: X at 9600 is in after 3 byte times, its answer has left after 8.
const Instant switched{8 * wire_byte_time};

TEST(BoxFastLink, RatesDecideWhichBytesGetThrough) {
    Harness h("fast");
    EXPECT_EQ(h.send(enter(0), Instant{}, plain), entered(0));
    EXPECT_EQ(h.answers.back().rate, plain);
    EXPECT_EQ(h.answers.back().at, switched);
    // Sent at the new rate while the answer is still going out at 9600: lost.
    EXPECT_EQ(h.send(read_frame(0, 1), switched - microseconds(100), fast), "");
    const Instant t{milliseconds(10)};
    EXPECT_EQ(h.send(read_frame(0, 1), t, fast), data_reply('r', 0, bytes({0xFF})));
    EXPECT_EQ(h.answers.back().rate, fast);
    EXPECT_EQ(h.send("N", t + milliseconds(10), plain), "") << "9600 to a fast box";
    EXPECT_EQ(h.send(leave, t + milliseconds(20), fast), leave);
    EXPECT_EQ(h.answers.back().rate, fast);
    EXPECT_EQ(h.send(read_frame(0, 1), t + milliseconds(30), fast), "") << "1 Mbaud to a plain box";
    EXPECT_EQ(h.send("N", t + milliseconds(40), plain), hello);
    EXPECT_EQ(h.answers.back().rate, plain);
}

TEST(BoxFastLink, AnIdleFastBoxIsPlainAgainAfterASecond) {
    Harness h("fast");
    h.send(enter(0), Instant{}, plain);
    const Instant kept = switched + milliseconds(990);
    EXPECT_EQ(h.send(read_frame(0, 1), kept, fast), data_reply('r', 0, bytes({0xFF})));
    const Instant last_valid = h.answers.back().at;
    EXPECT_EQ(h.send(read_frame(0, 1), last_valid + milliseconds(990), fast), data_reply('r', 0, bytes({0xFF})));
    const Instant idle_from = h.answers.back().at + milliseconds(wire::box_idle_limit_ms);
    EXPECT_EQ(h.send(read_frame(0, 1), idle_from + microseconds(1), fast), "");
    EXPECT_EQ(h.send("N", idle_from + milliseconds(5), plain), hello);
}

TEST(BoxFastLink, AGapOfMoreThanTenMillisecondsDropsAPartialFrame) {
    Harness h("fast");
    h.send(enter(0), Instant{}, plain);
    const Duration byte = line_byte_time(fast);
    const std::string frame = read_frame(0, 1);
    Instant t{milliseconds(10)};
    // 10 ms between the bytes is still one frame.
    EXPECT_EQ(h.send(frame.substr(0, 2), t, fast), "");
    EXPECT_EQ(h.send(frame.substr(2), t + 2 * byte + milliseconds(wire::frame_gap_ms), fast),
              data_reply('r', 0, bytes({0xFF})));
    t += milliseconds(50);
    EXPECT_EQ(h.send(frame.substr(0, 2), t, fast), "");
    h.log.clear();
    EXPECT_EQ(h.send(frame.substr(2), t + 2 * byte + milliseconds(wire::frame_gap_ms) + microseconds(1), fast), "");
    ASSERT_FALSE(h.log.empty());
    EXPECT_EQ(h.log.front(), "0.070020 72 00 -> -");
    EXPECT_EQ(h.send(frame, t + milliseconds(30), fast), data_reply('r', 0, bytes({0xFF})));
}

// The last reply byte of a 256-byte read and of a 64-byte page write at 1 Mbaud, against
// the line and bus time worked out by hand (a byte 10 us, an I2C bit 2.5 us). The reply
// streams, so only the last data byte and the CRC come after the bus.
TEST(BoxFastLink, WireTimeOfABlockReadAndAPageWrite) {
    Harness h("fast,chip=24c256");
    h.send(enter(1), Instant{}, plain);
    const Duration byte = microseconds(10);
    const auto bits = [](int n) { return Duration{n * 2'500}; };

    const Instant t0{milliseconds(10)};
    h.send(read_frame(0x7F00, 256), t0, fast);
    ASSERT_EQ(h.answers.size(), wire::enter_answer_length + 4 + 256 + 2);  // the enter's answer is 5 bytes now
    // The frame; START + select, two address bytes, START + select, 256 bytes; the last byte
    // and the CRC (the STOP goes by while the last byte is on the line).
    EXPECT_EQ(h.answers.back().at, t0 + 6 * byte + bits(10 + 18 + 10 + 256 * 9) + 3 * byte);
    EXPECT_EQ(h.log.back().substr(0, 9), "0.010060 ");

    const Instant t1{milliseconds(20)};
    h.send(write_frame(0x0040, byte_pattern(64)), t1, fast);
    EXPECT_EQ(h.answers.back().at - t1, 70 * byte                         // the frame
                                            + bits(10 + 18 + 64 * 9 + 1)  // the page write
                                            + milliseconds(5)             // the write cycle, polled to its end
                                            + bits(18 + 10 + 64 * 9)      // the read-back to its last byte
                                            + 3 * byte);                  // that byte and the CRC
}

}  // namespace
}  // namespace cobaltine::sim
