// The fast link's frames as bytes: what the program sends, and how it judges a reply.
#include "link/fast_frames.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {
namespace {

using namespace std::string_literals;

using wire::with_crc;

// The form of every type to the 24C256: one-byte and two-byte mode.
constexpr std::uint8_t narrow = wire::one_byte_mode;

TEST(FastFrames, CrcIsTheXmodemForm) {
    EXPECT_EQ(wire::crc16_of("123456789"), 0x31C3);  // the published check value of CRC-16/XMODEM
    EXPECT_EQ(wire::crc16_of(""), 0x0000);
}

TEST(FastFrames, RequestsCarryTheAddressHighByteFirstAndTheirCrc) {
    EXPECT_EQ(read_frame(0x1234, 16, narrow), with_crc("r\x12\x34\x10"s));
    EXPECT_EQ(read_frame(0x7F00, 256, narrow), with_crc("r\x7F\x00\x00"s));  // 256 travels as 0
    EXPECT_EQ(write_frame(0x0108, "\x01\x1A\x00"s, narrow), with_crc("w\x01\x08\x03\x01\x1A\x00"s));
    EXPECT_EQ(leave_frame(), with_crc("q"));
    EXPECT_EQ(wire::reply_length(read_frame(0, 256, narrow), narrow), 4U + 256U + 2U);
    EXPECT_EQ(wire::reply_length(write_frame(0, "ab", narrow), narrow), 4U + 2U + 2U);
    EXPECT_EQ(wire::reply_length(leave_frame(), narrow), 3U);
    EXPECT_EQ(status_frame(), with_crc("s"));
    EXPECT_EQ(wire::reply_length(status_frame(), narrow), 6U);
}

// Wide mode's frames carry address bits 23:16 ahead of the two-byte address, and a write's
// count byte 0 stands for 256 there; the other modes keep their bytes.
TEST(FastFrames, WideModeFramesCarryAThirdAddressByte) {
    constexpr std::uint8_t wide = wire::wide_mode;
    const std::string page(256, '\x5A');
    EXPECT_EQ(read_frame(0x3FF00, 256, wide), with_crc("r\x03\xFF\x00\x00"s));
    EXPECT_EQ(read_frame(0x1234, 16, wide), with_crc("r\x00\x12\x34\x10"s));
    EXPECT_EQ(write_frame(0x1FF00, page, wide), with_crc("w\x01\xFF\x00\x00"s + page));
    EXPECT_EQ(write_frame(0xFF80, page.substr(0, 128), wire::two_byte_mode),
              with_crc("w\xFF\x80\x80"s + page.substr(0, 128)));
    EXPECT_EQ(wire::reply_length(read_frame(0, 256, wide), wide), 5U + 256U + 2U);
    EXPECT_EQ(wire::reply_length(write_frame(0, page, wide), wide), 5U + 256U + 2U);
    EXPECT_EQ(wire::reply_length(status_frame(), wide), 6U);
    // A request and its reply of 263 bytes each on the line.
    EXPECT_EQ(frame_reply_limit(write_frame(0, page, wide), 1'000'000, wide),
              std::chrono::microseconds(100'000 + 2 * 263 * 10));

    const std::string read = read_frame(0x20100, 4, wide);
    const std::string good = with_crc("r\x02\x01\x00\x04"s + "abcd");
    EXPECT_EQ(check_reply(read, good, wide), ReplyCheck::whole);
    EXPECT_EQ(reply_data(read, good, wide), "abcd");
    EXPECT_EQ(check_reply(read, good.substr(0, 8), wide), ReplyCheck::incomplete);
    EXPECT_EQ(check_reply(read, with_crc("r\x03\x01\x00\x04"s + "abcd"), wide), ReplyCheck::damaged)
        << "the block byte of the echo";
    EXPECT_EQ(check_reply(read, with_crc("r\x01\x00\x04"s + "abcd"), wide), ReplyCheck::damaged)
        << "a reply in the two-byte form";
    const std::string write = write_frame(0x10000, page, wide);
    const std::string back = with_crc("w\x01\x00\x00\x00"s + page);
    EXPECT_EQ(check_reply(write, back, wide), ReplyCheck::whole);
    EXPECT_EQ(reply_data(write, back, wide), page);
}

// What the box carries out: a write of the largest page of the mode's chips, never across a
// 256-byte block in wide mode; and the select that each mode makes of an address.
TEST(FastFrames, TheModesLimitsAndSelects) {
    struct Write {
        std::uint8_t mode;
        std::uint8_t low;
        std::uint8_t count_byte;
        bool fits;
    };
    const Write writes[] = {
        {wire::one_byte_mode, 0x00, 64, true},   {wire::one_byte_mode, 0x00, 65, false},
        {wire::one_byte_mode, 0x00, 0, false},   {wire::two_byte_mode, 0x80, 128, true},
        {wire::two_byte_mode, 0x00, 129, false}, {wire::two_byte_mode, 0x00, 0, false},
        {wire::wide_mode, 0x00, 0, true},        {wire::wide_mode, 0x01, 0, false},
        {wire::wide_mode, 0x80, 0x80, true},     {wire::wide_mode, 0x81, 0x80, false},
        {wire::wide_mode, 0xFF, 1, true},
    };
    for (const Write& w : writes) {
        EXPECT_EQ(wire::write_fits(w.low, w.count_byte, w.mode), w.fits)
            << "mode " << int{w.mode} << ", low " << int{w.low} << ", count byte " << int{w.count_byte};
    }
    struct Select {
        std::uint32_t address;
        std::uint8_t mode;
        std::uint8_t select;
    };
    const Select selects[] = {
        {0x007FF, wire::one_byte_mode, 0xAE}, {0x0FFFF, wire::two_byte_mode, 0xA0},
        {0x1FFFF, wire::two_byte_mode, 0xA0}, {0x0FFFF, wire::wide_mode, 0xA0},
        {0x10000, wire::wide_mode, 0xA2},     {0x3FFFF, wire::wide_mode, 0xA6},
        {0x40000, wire::wide_mode, 0xA0},  // above bit 17: wraps as the plain selects do
    };
    for (const Select& c : selects) {
        EXPECT_EQ(wire::frame_select(c.address, c.mode), c.select) << std::hex << c.address << " mode " << int{c.mode};
    }
}

// The enter's answer is the enter and its CRC: a flipped rate or mode byte cannot match it.
TEST(FastFrames, TheEntersAnswerIsTheWholeEnterAndItsCrc) {
    EXPECT_EQ(wire::enter_answer("X\x03\x01"s), "X\x03\x01"s + "\xB2\x1D"s);
    EXPECT_NE(wire::enter_answer("X\x03\x00"s).substr(0, 3), "X\x03\x01"s);
    EXPECT_EQ(wire::frame_rate_of(wire::rate_code_framed_plain), wire::plain_line_rate);
    EXPECT_EQ(wire::frame_rate_of(wire::rate_code_1m), wire::fast_rate_1m);
    EXPECT_EQ(wire::frame_rate_of(0), 0U);
    EXPECT_FALSE(wire::is_fast_line_rate(wire::plain_line_rate));
}

// A reply's time: the limit, and both the request's and the reply's bytes on the line.
TEST(FastFrames, TheReplyLimitGrowsWithTheLineTime) {
    using std::chrono::microseconds;
    EXPECT_EQ(frame_reply_limit(read_frame(0, 256, narrow), 1'000'000, narrow), microseconds(100'000 + (6 + 262) * 10));
    EXPECT_EQ(frame_reply_limit(read_frame(0, 256, narrow), 9600, narrow),
              microseconds(100'000 + 279'166));  // 268 bytes at 9600
}

TEST(FastFrames, AReplyCountsOnlyWhenItsEchoAndCrcAreRight) {
    const std::string read = read_frame(0x0100, 4, narrow);
    const std::string good = with_crc(
        "r\x01\x00\x04"
        "abcd"s);
    struct Case {
        const char* name;
        std::string request;
        std::string reply;
        ReplyCheck check;
    };
    const std::string flipped_crc = good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 0x01);
    const Case cases[] = {
        {"whole", read, good, ReplyCheck::whole},
        {"bytes past the reply are not looked at", read, good + "\xA5", ReplyCheck::whole},
        {"nothing yet", read, "", ReplyCheck::incomplete},
        {"the echo so far", read, "r\x01"s, ReplyCheck::incomplete},
        {"all but the CRC", read, good.substr(0, good.size() - 1), ReplyCheck::incomplete},
        {"refused", read, "?", ReplyCheck::refused},
        {"a '?' with more is no refusal", read, "?r", ReplyCheck::damaged},
        {"a wrong address in the echo", read,
         with_crc("r\x01\x01\x04"
                  "abcd"s),
         ReplyCheck::damaged},
        {"a wrong count in the echo", read,
         with_crc("r\x01\x00\x03"
                  "abc"s),
         ReplyCheck::damaged},
        {"another letter", read,
         with_crc("w\x01\x00\x04"
                  "abcd"s),
         ReplyCheck::damaged},
        {"a data byte flipped", read,
         "r\x01\x00\x04"
         "abcE"s +
             good.substr(8),
         ReplyCheck::damaged},
        {"the CRC flipped", read, flipped_crc, ReplyCheck::damaged},
        {"the leave", leave_frame(), with_crc("q"), ReplyCheck::whole},
        {"the leave answered by a read", leave_frame(), good, ReplyCheck::damaged},
        {"the status", status_frame(), with_crc("s\x03\x00\x01"s), ReplyCheck::whole},
        {"the status cut short", status_frame(), with_crc("s\x03\x00\x01"s).substr(0, 5), ReplyCheck::incomplete},
        {"the status with a flipped mode", status_frame(),
         with_crc("s\x03\x00\x01"s).substr(0, 2) + "\x01" + with_crc("s\x03\x00\x01"s).substr(3), ReplyCheck::damaged},
        {"a write's read-back", write_frame(0x0100, "ab", narrow),
         with_crc("w\x01\x00\x02"
                  "aX"s),
         ReplyCheck::whole},
    };
    for (const Case& c : cases) EXPECT_EQ(check_reply(c.request, c.reply, narrow), c.check) << c.name;
    EXPECT_EQ(reply_data(read, good + "\xA5", narrow), "abcd");
    EXPECT_EQ(reply_data(write_frame(0x0100, "ab", narrow),
                         with_crc("w\x01\x00\x02"
                                  "aX"s),
                         narrow),
              "aX");
}

// A wait for the rest of a reply never runs past a byte that could show it refused or
// damaged: the first byte, then the end of the echo, then the end of the reply.
TEST(FastFrames, AReplyIsAwaitedOnlyUpToWhereItCanBeJudgedNext) {
    const std::string read = read_frame(0x0100, 256, narrow);
    const std::string good = with_crc("r\x01\x00\x00"s + std::string(256, 'd'));
    struct Case {
        const char* name;
        std::string request;
        std::size_t got;
        std::size_t awaited;
    };
    const Case cases[] = {
        {"nothing yet: a refusal is one byte", read, 0, 1},
        {"the first byte: the rest of the echo", read, 1, 3},
        {"part of the echo", read, 3, 1},
        {"the echo: the data and the CRC", read, 4, 258},
        {"all but the CRC", read, 260, 2},
        {"the leave: its echo is its letter", leave_frame(), 1, 2},
        {"the status", status_frame(), 1, 5},
        {"a write's read-back", write_frame(0x0100, "ab", narrow), 4, 4},
    };
    for (const Case& c : cases)  // only how much has come counts, not what
        EXPECT_EQ(reply_bytes_awaited(c.request, std::string(c.got, '.'), narrow), c.awaited) << c.name;
    // Walking a reply by what is awaited stops at each point check_reply tells apart.
    std::string reply;
    std::vector<std::size_t> stops;
    while (check_reply(read, reply, narrow) == ReplyCheck::incomplete) {
        reply = good.substr(0, reply.size() + reply_bytes_awaited(read, reply, narrow));
        stops.push_back(reply.size());
    }
    EXPECT_EQ(stops, (std::vector<std::size_t>{1, 4, good.size()}));
    EXPECT_EQ(check_reply(read, reply, narrow), ReplyCheck::whole);
}

}  // namespace
}  // namespace cobaltine
