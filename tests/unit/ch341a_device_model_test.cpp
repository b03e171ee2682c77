#include "sim/ch341a_device_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/chip_model.hpp"

namespace cobaltine::ch341a {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Step {
    Bytes packet;
    Bytes reply;
};

// Packets in turn, a second apart (no write cycle in the way unless a step says so).
void play(sim::Ch341aDeviceModel& device, const std::vector<Step>& steps, Duration apart = std::chrono::seconds(1)) {
    Instant at{0};
    for (const auto& step : steps) {
        EXPECT_EQ(device.take_packet(step.packet, at), step.reply);
        at += apart;
    }
}

TEST(Ch341aDeviceModel, CarriesTheStreamOutOnTheChip) {
    struct Case {
        const char* name;
        bool socket_empty;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a chip acknowledges its select", false, {{{0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00}, {0x00}}}},
        {"an empty socket acknowledges nothing and reads FFh",
         true,
         {{{0xAA, 0x74, 0x80, 0xA0, 0x80, 0x05, 0x75, 0x00}, {0x80, 0x80}},
          {{0xAA, 0x74, 0x80, 0xA1, 0xC1, 0xC0, 0x75, 0x00}, {0x80, 0xFF, 0xFF}}}},
        {"another select finds no chip", false, {{{0xAA, 0x74, 0x80, 0xA2, 0x75, 0x00}, {0x80}}}},
        {"a byte written reads back",
         false,
         {{{0xAA, 0x74, 0x80, 0xA0, 0x81, 0x05, 0x80, 0x77, 0x75, 0x00}, {0x00, 0x00}},
          {{0xAA, 0x74, 0x80, 0xA0, 0x80, 0x05, 0x74, 0x80, 0xA1, 0xC0, 0x75, 0x00}, {0x00, 0x00, 0x00, 0x77}}}},
        {"a sequential read acknowledges all but the last",
         false,
         {{{0xAA, 0x74, 0x80, 0xA0, 0x80, 0xFE, 0x74, 0x80, 0xA1, 0xC2, 0xC0, 0x75, 0x00},
           {0x00, 0x00, 0x00, 0xFE, 0xFF, 0x00}}}},  // the pointer rolls over from FFh to 0
        {"a transaction may span packets",
         false,
         {{{0xAA, 0x74, 0x80, 0xA0, 0x82, 0x10, 0x21, 0x00}, {0x00}},
          {{0xAA, 0x80, 0x22, 0x75, 0x00}, {0x00}},
          {{0xAA, 0x74, 0x80, 0xA0, 0x80, 0x10, 0x74, 0x80, 0xA1, 0xC1, 0xC0, 0x75}, {0x00, 0x00, 0x00, 0x21, 0x22}}}},
        {"IN outside a read, and OUT in one, find no chip",
         false,
         {{{0xAA, 0xC0, 0x74, 0x80, 0xA1, 0x80, 0x12, 0xC0, 0x75, 0x00}, {0xFF, 0x00, 0x80, 0x00}}}},
        {"END ends the packet", false, {{{0xAA, 0x74, 0x80, 0xA0, 0x00, 0x74, 0x80, 0xA0}, {0x00}}}},
        {"other commands answer nothing", false, {{{0xA1, 0x74, 0x80, 0xA0}, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> contents(256);
        for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i);
        sim::ChipModel chip(sim::ChipType::c24c02, contents);
        sim::Ch341aDeviceModel device(c.socket_empty ? nullptr : &chip);
        play(device, c.steps);
    }
}

TEST(Ch341aDeviceModel, AChipBusyWritingAcknowledgesNothingUntilItsWriteCycleEnds) {
    sim::ChipModel chip(sim::ChipType::c24c02, {});
    sim::Ch341aDeviceModel device(&chip);
    const Bytes write{0xAA, 0x74, 0x80, 0xA0, 0x81, 0x05, 0x80, 0x77, 0x75, 0x00};
    const Bytes poll{0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00};
    EXPECT_EQ(device.take_packet(write, Instant{0}), (Bytes{0x00, 0x00}));
    const Instant stop = device.bus_time();
    EXPECT_EQ(device.take_packet(poll, stop + milliseconds(4)), (Bytes{0x80}));
    EXPECT_EQ(device.take_packet(poll, stop + milliseconds(5)), (Bytes{0x00}));
    EXPECT_EQ(chip.contents()[5], 0x77);
}

// A select alone is a START, 8 bits and the acknowledge, then a STOP: 11 bit times.
// A reply is one bulk IN packet, 32 bytes at most, as the chip's: what a packet asks beyond
// that is read on the bus and lost.
TEST(Ch341aDeviceModel, AReplyIsOnePacketAtMost) {
    std::vector<std::uint8_t> image(256);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    sim::ChipModel chip(sim::ChipType::c24c02, image);
    sim::Ch341aDeviceModel device(&chip);
    EXPECT_EQ(device.take_packet(Bytes{0xAA, 0x74, 0x82, 0xA0, 0x10, 0x74, 0x80, 0xA1, 0x00}, Instant{0}),
              (Bytes{0x00}));
    // IN of 20, IN of 20, then the last byte: 41 asked, 32 given.
    const Bytes reply = device.take_packet(Bytes{0xAA, 0xD4, 0xD4, 0xC0, 0x75, 0x00}, Instant{0});
    EXPECT_EQ(reply, Bytes(image.begin() + 0x10, image.begin() + 0x10 + 32));
}

TEST(Ch341aDeviceModel, BusWorkTakesTheTimeOfTheClockSet) {
    struct Case {
        std::uint8_t set;
        Duration select_alone;
    };
    for (const auto& c :
         {Case{0x60, microseconds(550)}, Case{0x61, microseconds(110)}, Case{0x62, std::chrono::nanoseconds(27'500)}}) {
        SCOPED_TRACE(c.set);
        sim::ChipModel chip(sim::ChipType::c24c02, {});
        sim::Ch341aDeviceModel device(&chip);
        EXPECT_TRUE(device.take_packet(Bytes{0xAA, c.set, 0x00}, Instant{0}).empty());
        EXPECT_EQ(device.speed(), speed_of_bits(c.set));
        const Instant at{std::chrono::seconds(1)};
        device.take_packet(Bytes{0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00}, at);
        EXPECT_EQ(device.bus_time() - at, c.select_alone);
    }
    sim::ChipModel chip(sim::ChipType::c24c02, {});
    sim::Ch341aDeviceModel device(&chip);
    EXPECT_EQ(device.speed(), BusSpeed::khz100);  // until SET says otherwise
    device.take_packet(Bytes{0xAA, 0x4F, 0x5F, 0x00}, Instant{0});
    EXPECT_EQ(device.bus_time(), Instant{milliseconds(15) + microseconds(15)});
}

}  // namespace
}  // namespace cobaltine::ch341a
