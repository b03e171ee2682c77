#include "adapters/ch341a/i2c_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_protocol.hpp"

namespace cobaltine::ch341a {
namespace {

using Bytes = std::vector<std::uint8_t>;
using i2c::Message;
using Kind = ReplySlot::Kind;
constexpr auto write = Message::Direction::write;
constexpr auto read = Message::Direction::read;

Message writing(Bytes bytes, std::uint8_t address = 0x50) { return {address, write, std::move(bytes)}; }
Message reading(std::size_t count, std::uint8_t address = 0x50) { return {address, read, Bytes(count)}; }

Bytes ascending(std::size_t count, std::uint8_t from = 0) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

std::vector<Kind> kinds(const StreamPacket& packet) {
    std::vector<Kind> out;
    for (const auto& slot : packet.reply) out.push_back(slot.kind);
    return out;
}

TEST(Ch341aStream, SmallTransfersAreOnePacketEach) {
    const auto ack = Kind::acknowledge;
    const auto data = Kind::data;
    struct Case {
        const char* name;
        std::vector<Message> messages;
        Bytes packet;
        std::vector<Kind> reply;
    };
    const Case cases[] = {
        {"a select alone, as acknowledge polling sends it", {writing({})}, {0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00}, {ack}},
        {"a byte write with a one-byte word address: the last byte's acknowledge comes back",
         {writing({0x05, 0x77})},
         {0xAA, 0x74, 0x80, 0xA0, 0x81, 0x05, 0x80, 0x77, 0x75, 0x00},
         {ack, ack}},
        {"a two-byte word address and a read of two: repeated START, the last byte not acknowledged",
         {writing({0x12, 0x34}), reading(2)},
         {0xAA, 0x74, 0x80, 0xA0, 0x81, 0x12, 0x80, 0x34, 0x74, 0x80, 0xA1, 0xC1, 0xC0, 0x75, 0x00},
         {ack, ack, ack, data, data}},
        {"a read of one byte at block 3 of a 24C16",
         {reading(1, 0x53)},
         {0xAA, 0x74, 0x80, 0xA7, 0xC0, 0x75, 0x00},
         {ack, data}},
        {"a read of nothing still takes a byte off the bus",
         {reading(0)},
         {0xAA, 0x74, 0x80, 0xA1, 0xC0, 0x75, 0x00},
         {ack, Kind::discarded}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packets = encode_transfer(c.messages);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].bytes, c.packet);
        EXPECT_EQ(kinds(packets[0]), c.reply);
    }
}

TEST(Ch341aStream, APageWriteFillsPacketsAndOnlyItsSelectAndLastByteAreAnswered) {
    Bytes page{0x7F, 0xC0};  // word address 7FC0h of a 24C256, then its last 64-byte page
    const auto data = ascending(64, 0x10);
    page.insert(page.end(), data.begin(), data.end());
    const auto packets = encode_transfer(std::vector<Message>{writing(page)});
    ASSERT_EQ(packets.size(), 3u);

    Bytes first{0xAA, 0x74, 0x80, 0xA0, 0x80 | 27};
    first.insert(first.end(), page.begin(), page.begin() + 27);
    EXPECT_EQ(packets[0].bytes, first);
    Bytes second{0xAA, 0x80 | 30};
    second.insert(second.end(), page.begin() + 27, page.begin() + 57);
    EXPECT_EQ(packets[1].bytes, second);
    Bytes third{0xAA, 0x80 | 8};
    third.insert(third.end(), page.begin() + 57, page.begin() + 65);
    third.insert(third.end(), {0x80, page.back(), 0x75, 0x00});
    EXPECT_EQ(packets[2].bytes, third);

    EXPECT_EQ(kinds(packets[0]), std::vector<Kind>{Kind::acknowledge});
    EXPECT_TRUE(packets[1].reply.empty());  // no answer to wait for
    EXPECT_EQ(kinds(packets[2]), std::vector<Kind>{Kind::acknowledge});
}

TEST(Ch341aStream, ALongReadAsksForFullReplies) {
    const auto packets = encode_transfer(std::vector<Message>{reading(64)});
    ASSERT_EQ(packets.size(), 3u);
    // The select's acknowledge and 31 bytes, then 32, then the last byte alone.
    EXPECT_EQ(packets[0].bytes, (Bytes{0xAA, 0x74, 0x80, 0xA1, 0xC0 | 31, 0x00}));
    EXPECT_EQ(packets[1].bytes, (Bytes{0xAA, 0xC0 | 32, 0x00}));
    EXPECT_EQ(packets[2].bytes, (Bytes{0xAA, 0xC0, 0x75, 0x00}));
    std::size_t expected_offset = 0;
    for (const auto& packet : packets) {
        for (const auto& slot : packet.reply) {
            if (slot.kind == Kind::data) {
                EXPECT_EQ(slot.offset, expected_offset++);
            }
        }
    }
    EXPECT_EQ(expected_offset, 64u);
}

// Whatever the transfer, no packet and no reply passes 32 bytes, a packet is the stream
// command and whole sub-commands, and the bytes written arrive in order.
TEST(Ch341aStream, PacketsKeepTheLimitsForAnyLength) {
    for (const std::size_t length : {1, 2, 29, 30, 31, 32, 33, 62, 63, 64, 65, 258, 1024}) {
        SCOPED_TRACE(length);
        const std::vector<Message> messages{writing(ascending(length, 3)), reading(length)};
        const auto packets = encode_transfer(messages);
        Bytes written;
        std::size_t read_asked = 0;
        for (const auto& packet : packets) {
            ASSERT_LE(packet.bytes.size(), packet_length);
            ASSERT_LE(packet.reply.size(), packet_length);
            ASSERT_EQ(packet.bytes.front(), cmd_i2c_stream);
            std::size_t replies = 0;
            for (std::size_t i = 1; i < packet.bytes.size(); ++i) {
                const std::uint8_t command = packet.bytes[i];
                const std::size_t count = command & stm_length_mask;
                if ((command & stm_kind_mask) == stm_out) {
                    const std::size_t carried = count == 0 ? 1 : count;
                    ASSERT_LE(i + carried, packet.bytes.size() - 1) << "an OUT runs past its packet";
                    if (count == 0 && packet.bytes[i - 1] == stm_start) {
                        i += 1;  // the select byte
                    } else {
                        written.insert(written.end(), packet.bytes.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                       packet.bytes.begin() + static_cast<std::ptrdiff_t>(i + 1 + carried));
                        i += carried;
                    }
                    replies += count == 0 ? 1 : 0;
                } else if ((command & stm_kind_mask) == stm_in) {
                    ASSERT_LE(count, stm_max_length);
                    read_asked += count == 0 ? 1 : count;
                    replies += count == 0 ? 1 : count;
                }
            }
            EXPECT_EQ(replies, packet.reply.size());
        }
        EXPECT_EQ(written, messages[0].bytes);
        EXPECT_EQ(read_asked, length);
        EXPECT_EQ(packets.back().bytes.back() == stm_end ? packets.back().bytes.end()[-2] : packets.back().bytes.back(),
                  stm_stop);
    }
}

TEST(Ch341aStream, RepliesFillReadsAndShowAMissingAcknowledge) {
    struct Case {
        const char* name;
        Bytes reply;
        i2c::Status outcome;
        Bytes read;
    };
    // A word address write and a two-byte read: three acknowledges, then the two bytes.
    const Case cases[] = {
        {"all acknowledged", {0x00, 0x00, 0x00, 0x1A, 0x00}, i2c::Status::ok, {0x1A, 0x00}},
        {"only bit 7 tells", {0x7F, 0x01, 0x00, 0xFF, 0x80}, i2c::Status::ok, {0xFF, 0x80}},
        {"no chip at the select", {0x80, 0x80, 0x80, 0xFF, 0xFF}, i2c::Status::no_acknowledge, {0xFF, 0xFF}},
        {"the read select refused", {0x00, 0x00, 0xFF, 0xFF, 0xFF}, i2c::Status::no_acknowledge, {0xFF, 0xFF}},
        {"a reply one byte short", {0x00, 0x00, 0x00, 0x1A}, i2c::Status::short_reply, {0x00, 0x00}},
        {"no reply at all", {}, i2c::Status::short_reply, {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Message> messages{writing({0x01, 0x02}), reading(2)};
        const auto packets = encode_transfer(messages);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(decode_reply(packets[0], c.reply, messages), c.outcome);
        EXPECT_EQ(messages[1].bytes, c.read);
    }
}

TEST(Ch341aStream, SpeedAndStopPackets) {
    struct Case {
        const char* khz;
        std::uint8_t set;
    };
    for (const auto& c : {Case{"20", 0x60}, Case{"100", 0x61}, Case{"400", 0x62}, Case{"750", 0x63}}) {
        SCOPED_TRACE(c.khz);
        const auto speed = speed_named(c.khz);
        ASSERT_TRUE(speed.has_value());
        EXPECT_EQ(std::to_string(khz(*speed)), c.khz);
        EXPECT_EQ(encode_speed(*speed).bytes, (Bytes{0xAA, c.set, 0x00}));
        EXPECT_TRUE(encode_speed(*speed).reply.empty());
    }
    for (const char* wrong : {"", "0", "40", "400k", "0400", "1000"}) EXPECT_FALSE(speed_named(wrong)) << wrong;
    EXPECT_EQ(default_speed, BusSpeed::khz400);
    EXPECT_EQ(encode_stop().bytes, (Bytes{0xAA, 0x75, 0x00}));
}

}  // namespace
}  // namespace cobaltine::ch341a
