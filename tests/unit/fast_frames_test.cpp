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

TEST(FastFrames, CrcIsTheXmodemForm) {
    EXPECT_EQ(wire::crc16_of("123456789"), 0x31C3);  // the published check value of CRC-16/XMODEM
    EXPECT_EQ(wire::crc16_of(""), 0x0000);
}

TEST(FastFrames, RequestsCarryTheAddressHighByteFirstAndTheirCrc) {
    EXPECT_EQ(read_frame(0x1234, 16), with_crc("r\x12\x34\x10"s));
    EXPECT_EQ(read_frame(0x7F00, 256), with_crc("r\x7F\x00\x00"s));  // 256 travels as 0
    EXPECT_EQ(write_frame(0x0108, "\x01\x1A\x00"s), with_crc("w\x01\x08\x03\x01\x1A\x00"s));
    EXPECT_EQ(leave_frame(), with_crc("q"));
    EXPECT_EQ(wire::reply_length(read_frame(0, 256)), 4U + 256U + 2U);
    EXPECT_EQ(wire::reply_length(write_frame(0, "ab")), 4U + 2U + 2U);
    EXPECT_EQ(wire::reply_length(leave_frame()), 3U);
    EXPECT_EQ(status_frame(), with_crc("s"));
    EXPECT_EQ(wire::reply_length(status_frame()), 6U);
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
    EXPECT_EQ(frame_reply_limit(read_frame(0, 256), 1'000'000), microseconds(100'000 + (6 + 262) * 10));
    EXPECT_EQ(frame_reply_limit(read_frame(0, 256), 9600), microseconds(100'000 + 279'166));  // 268 bytes at 9600
}

TEST(FastFrames, AReplyCountsOnlyWhenItsEchoAndCrcAreRight) {
    const std::string read = read_frame(0x0100, 4);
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
        {"a write's read-back", write_frame(0x0100, "ab"),
         with_crc("w\x01\x00\x02"
                  "aX"s),
         ReplyCheck::whole},
    };
    for (const Case& c : cases) EXPECT_EQ(check_reply(c.request, c.reply), c.check) << c.name;
    EXPECT_EQ(reply_data(read, good + "\xA5"), "abcd");
    EXPECT_EQ(reply_data(write_frame(0x0100, "ab"), with_crc("w\x01\x00\x02"
                                                             "aX"s)),
              "aX");
}

// A wait for the rest of a reply never runs past a byte that could show it refused or
// damaged: the first byte, then the end of the echo, then the end of the reply.
TEST(FastFrames, AReplyIsAwaitedOnlyUpToWhereItCanBeJudgedNext) {
    const std::string read = read_frame(0x0100, 256);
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
        {"a write's read-back", write_frame(0x0100, "ab"), 4, 4},
    };
    for (const Case& c : cases)  // only how much has come counts, not what
        EXPECT_EQ(reply_bytes_awaited(c.request, std::string(c.got, '.')), c.awaited) << c.name;
    // Walking a reply by what is awaited stops at each point check_reply tells apart.
    std::string reply;
    std::vector<std::size_t> stops;
    while (check_reply(read, reply) == ReplyCheck::incomplete) {
        reply = good.substr(0, reply.size() + reply_bytes_awaited(read, reply));
        stops.push_back(reply.size());
    }
    EXPECT_EQ(stops, (std::vector<std::size_t>{1, 4, good.size()}));
    EXPECT_EQ(check_reply(read, reply), ReplyCheck::whole);
}

}  // namespace
}  // namespace cobaltine
