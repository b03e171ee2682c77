// The CH341A gadget's parts that are not the kernel's: its descriptors and configfs
// attributes, its options and the loop that serves its endpoints with the device model.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/ch341a_device_model.hpp"
#include "sim/chip_model.hpp"
#include "vm/ch341a_gadget_descriptors.hpp"
#include "vm/ch341a_gadget_options.hpp"
#include "vm/ch341a_gadget_serve.hpp"

namespace cobaltine::ch341a::gadget {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(Ch341aGadget, FunctionfsTakesTheInterfaceAtBothSpeedsWithItsInOn82h) {
    const auto bytes = functionfs_descriptors();
    const Bytes one_speed{
        9, 4, 0,    0, 5,  0xFF, 0x01, 0x02, 0,  // one vendor interface, five endpoints
        7, 5, 0x81, 2, 32, 0,    0,              // three bulk IN that take dummy_hcd's first
        7, 5, 0x86, 2, 32, 0,    0,              //
        7, 5, 0x8B, 2, 32, 0,    0,              //
        7, 5, 0x82, 2, 32, 0,    0,              // bulk IN 82h, 32 bytes
        7, 5, 0x02, 2, 32, 0,    0,              // bulk OUT 02h, 32 bytes
    };
    ASSERT_EQ(bytes.size(), 20u + 2 * one_speed.size());
    const Bytes head{3, 0, 0, 0, 108, 0, 0, 0, 1 | 2, 0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(slice(bytes, 0, 20), head);  // v2, full and high speed, 6 descriptors each
    EXPECT_EQ(slice(bytes, 20, one_speed.size()), one_speed);
    auto high_speed = one_speed;
    for (std::size_t at = 9 + 4; at < high_speed.size(); at += 7) high_speed[at] = 0x00, high_speed[at + 1] = 0x02;
    EXPECT_EQ(slice(bytes, 20 + one_speed.size(), one_speed.size()), high_speed);

    EXPECT_EQ(functionfs_strings(), (Bytes{2, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(functionfs_endpoint_file(0x82), "ep4");
    EXPECT_EQ(functionfs_endpoint_file(0x02), "ep5");
}

TEST(Ch341aGadget, ConfigfsAttributesGiveTheDeviceDescriptorsFields) {
    const Attributes programmer{{"idVendor", "0x1a86"},     {"idProduct", "0x5512"},  {"bcdDevice", "0x0304"},
                                {"bcdUSB", "0x0110"},       {"bDeviceClass", "0xff"}, {"bDeviceSubClass", "0x00"},
                                {"bDeviceProtocol", "0x00"}};
    EXPECT_EQ(gadget_attributes({0x5512, 0x0304}), programmer);
    EXPECT_EQ(gadget_attributes({0x5523, 0x0a1f})[1].second, "0x5523");
    EXPECT_EQ(gadget_attributes({0x5523, 0x0a1f})[2].second, "0x0a1f");
    EXPECT_EQ(configuration_attributes(), (Attributes{{"MaxPower", "96"}, {"bmAttributes", "0x80"}}));
}

TEST(Ch341aGadget, OptionsSetTheChipTheImageAndTheEnd) {
    const auto defaults = parse_gadget_options({});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->chip, sim::ChipType::c24c02);
    EXPECT_EQ(defaults.options->end_after, std::nullopt);
    EXPECT_FALSE(defaults.options->serial_mode);
    EXPECT_EQ(defaults.options->release, 0x0304);
    EXPECT_EQ(defaults.options->gadget + " on " + defaults.options->udc, "ch341a0 on dummy_udc.0");

    const auto set = parse_gadget_options({"--chip", "24C256", "--image", "/tmp/chip.bin", "--end-after", "40",
                                           "--serial-mode", "--release", "0a1F", "--gadget", "/g", "--udc", "u"});
    ASSERT_TRUE(set.options) << set.message;
    EXPECT_EQ(set.options->chip, sim::ChipType::c24c256);
    EXPECT_EQ(set.options->image, "/tmp/chip.bin");
    EXPECT_EQ(set.options->end_after, std::optional<std::size_t>(40));
    EXPECT_TRUE(set.options->serial_mode);
    EXPECT_EQ(set.options->release, 0x0A1F);
    EXPECT_EQ(set.options->gadget, "/g");
    EXPECT_EQ(set.options->udc, "u");

    const auto empty = parse_gadget_options({"--chip", "none"});
    ASSERT_TRUE(empty.options);
    EXPECT_EQ(empty.options->chip, std::nullopt);

    for (const auto& wrong : std::vector<std::vector<std::string>>{{"--chip", "24c4096"},
                                                                   {"--end-after", "0"},
                                                                   {"--end-after", "x"},
                                                                   {"--release", "304"},
                                                                   {"--release", "03g4"},
                                                                   {"--speed", "400"}}) {
        const auto parsed = parse_gadget_options(wrong);
        EXPECT_FALSE(parsed.options) << wrong[0] << " " << wrong[1];
        EXPECT_NE(parsed.exit_code, 0);
        EXPECT_FALSE(parsed.message.empty());
    }
}

// The host's side of the endpoints, scripted; every reply is kept with the time it went.
class ScriptedPipes final : public GadgetPipes {
public:
    ScriptedPipes(std::deque<Bytes> packets, const Instant& now) : packets_(std::move(packets)), now_(now) {}
    std::optional<Bytes> take_packet() override {
        if (packets_.empty()) return std::nullopt;
        auto packet = packets_.front();
        packets_.pop_front();
        return packet;
    }
    bool give_reply(std::span<const std::uint8_t> reply) override {
        replies.emplace_back(reply.begin(), reply.end());
        reply_times.push_back(now_);
        return true;
    }
    std::vector<Bytes> replies;
    std::vector<Instant> reply_times;

private:
    std::deque<Bytes> packets_;
    const Instant& now_;
};

TEST(Ch341aGadget, ServesPacketsUntilTheHostGoesOrTheCountIsReached) {
    const Bytes set_clock{0xAA, 0x60, 0x00};  // 20 kHz: the bus work shows
    const Bytes select{0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00};
    const Bytes read_two{0xAA, 0x74, 0x80, 0xA1, 0xC1, 0xC0, 0x75, 0x00};
    struct Case {
        const char* name;
        std::optional<std::size_t> end_after;
        std::size_t packets;
        bool ended_by_count;
        std::vector<Bytes> replies;
    };
    const Case cases[] = {
        {"the host goes away", std::nullopt, 3, false, {{0x00}, {0x00, 0x11, 0x22}}},
        {"the count is reached", 2, 2, true, {{0x00}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ChipModel chip(sim::ChipType::c24c02, Bytes{0x11, 0x22});
        sim::Ch341aDeviceModel device(&chip);
        Instant now{0};
        ScriptedPipes pipes({set_clock, select, read_two}, now);
        const GadgetTime time{[&now] { return now; }, [&now](Instant at) { now = std::max(now, at); }};
        const auto served = serve(pipes, device, time, c.end_after);
        EXPECT_EQ(served.packets, c.packets);
        EXPECT_EQ(served.ended_by_count, c.ended_by_count);
        EXPECT_EQ(pipes.replies, c.replies);
        // A reply goes once its bus work is done: a select alone is 11 bits at 20 kHz.
        ASSERT_FALSE(pipes.reply_times.empty());
        EXPECT_EQ(pipes.reply_times[0], Instant(std::chrono::microseconds(550)));
    }
}

}  // namespace
}  // namespace cobaltine::ch341a::gadget
