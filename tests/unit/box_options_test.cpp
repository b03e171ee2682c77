#include "sim/box_options.hpp"
#include "services/failure.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace cobaltine::sim {
namespace {

TEST(BoxOptions, DefaultsAreAWireTimed24C02) {
    const BoxOptions o = parse_box_options("");
    EXPECT_EQ(o.chip, ChipType::c24c02);
    EXPECT_EQ(o.variant.select_bits, SelectBits::pins);
    EXPECT_FALSE(o.variant.page.has_value());
    EXPECT_EQ(o.version, "1.0");
    EXPECT_EQ(o.timing, Timing::wire);
    EXPECT_FALSE(o.silent || o.lines_off || o.absent);
    EXPECT_TRUE(o.image.empty() && o.log.empty() && o.stuck.empty() && o.flaky.empty());
    EXPECT_FALSE(o.drop.has_value());
    EXPECT_EQ(o.stray, 0u);
}

TEST(BoxOptions, EveryOptionIsRead) {
    const BoxOptions o = parse_box_options(
        "chip=24C256,image=/tmp/x.bin,version=V 2,timing=fast,silent,lines=off,absent,"
        "stuck=0x7FFF:0;10h:255;3:0xA5,flaky=32767:3,flaky=1:1,drop=12,stray=2,log=/tmp/box.log,");
    EXPECT_EQ(o.chip, ChipType::c24c256);
    EXPECT_EQ(o.image, "/tmp/x.bin");
    EXPECT_EQ(o.version, "V 2");
    EXPECT_EQ(o.timing, Timing::fast);
    EXPECT_TRUE(o.silent && o.lines_off && o.absent);
    EXPECT_EQ(o.stuck, (std::map<std::uint32_t, std::uint8_t>{{0x7FFF, 0}, {0x10, 255}, {3, 0xA5}}));
    EXPECT_EQ(o.flaky, (std::map<std::uint32_t, unsigned>{{32767, 3}, {1, 1}}));
    EXPECT_EQ(o.drop, 12u);
    EXPECT_EQ(o.stray, 2u);
    EXPECT_EQ(o.log, "/tmp/box.log");
    EXPECT_FALSE(parse_box_options("chip=none").chip.has_value());
    const BoxOptions variant = parse_box_options("page=16,select=ignored,chip=24c01");
    EXPECT_EQ(variant.variant.page, 16u);
    EXPECT_EQ(variant.variant.select_bits, SelectBits::ignored);
    EXPECT_EQ(parse_box_options("select=ignored,select=pins").variant.select_bits, SelectBits::pins);
    EXPECT_EQ(parse_box_options("version_hex=1B2c00FF").version, std::string("\x1B,\0\xFF", 4));
    EXPECT_EQ(parse_box_options("version_hex=").version, "");
    // The fault addresses are checked against the chip wherever it is named.
    EXPECT_EQ(parse_box_options("stuck=511:1,chip=24c04").stuck.size(), 1u);
}

TEST(BoxOptions, FastLinkAndItsFaults) {
    EXPECT_FALSE(parse_box_options("").fast);
    const BoxOptions o = parse_box_options("flip_request=3;1,fast,flip_reply=2,lose_reply=0x10,stop_reply=4;4");
    EXPECT_TRUE(o.fast);
    EXPECT_EQ(o.flip_request, (std::set<std::size_t>{1, 3}));
    EXPECT_EQ(o.flip_reply, (std::set<std::size_t>{2}));
    EXPECT_EQ(o.lose_reply, (std::set<std::size_t>{16}));
    EXPECT_EQ(o.stop_reply, (std::set<std::size_t>{4}));
}

TEST(BoxOptions, NumbersAreDecimalOrHex) {
    struct Row {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    const Row rows[] = {{"0", 0},
                        {"255", 255},
                        {"0xff", 255},
                        {"0XFF", 255},
                        {"FFh", 255},
                        {"0fH", 15},
                        {"10h", 16},
                        {"256", std::nullopt},
                        {"", std::nullopt},
                        {"h", std::nullopt},
                        {"0x", std::nullopt},
                        {"FF", std::nullopt},
                        {"-1", std::nullopt},
                        {"1 ", std::nullopt},
                        {"0x1h", std::nullopt}};
    for (const Row& row : rows) EXPECT_EQ(parse_box_number(row.text, 255), row.value) << row.text;
}

TEST(BoxOptions, BadOptionsNameTheOption) {
    struct Row {
        const char* text;
        const char* option;
    };
    const Row rows[] = {
        {"chip=24c03", "chip"},
        {"chip", "chip"},
        {"timing=slow", "timing"},
        {"silent=1", "silent"},
        {"lines=maybe", "lines"},
        {"absent=yes", "absent"},
        {"stuck=256:1", "stuck"},
        {"stuck=5:256", "stuck"},
        {"stuck=5", "stuck"},
        {"chip=24c00,flaky=16:1", "flaky"},
        {"flaky=1:x", "flaky"},
        {"chip=none,stuck=0:0", "stuck"},
        {"drop=-1", "drop"},
        {"stray=", "stray"},
        {"stray=65536", "stray"},
        {"image=", "image"},
        {"chip=none,image=/tmp/x", "image"},
        {"log", "log"},
        {"speed=9600", "speed"},
        {"version_hex=1", "version_hex"},
        {"version_hex=0G", "version_hex"},
        {"select=any", "select"},
        {"select", "select"},
        {"page=0", "page"},
        {"page=128", "page"},
        {"page=8,chip=24c04", "page"},
        {"chip=24c02,page=32", "page"},
        {"fast=1", "fast"},
        {"flip_request=1", "flip_request"},
        {"fast,flip_reply=0", "flip_reply"},
        {"fast,lose_reply=1;x", "lose_reply"},
        {"fast,stop_reply=", "stop_reply"},
    };
    for (const Row& row : rows) {
        try {
            parse_box_options(row.text);
            ADD_FAILURE() << row.text << " was accepted";
        } catch (const Failure& e) {
            EXPECT_EQ(e.kind(), FailureKind::usage);
            EXPECT_EQ(std::string(e.what()).rfind(std::string(row.option) + ": ", 0), 0u)
                << row.text << " gave: " << e.what();
        }
    }
}

}  // namespace
}  // namespace cobaltine::sim
