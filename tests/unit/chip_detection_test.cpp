// Chip detection over the chip model of every type and makers' variant, blank, random, or
// holding a copy of its own lower half: the right type, or an honest list that holds it, never
// another single type; the write test tells them apart and leaves the contents as they were.
#include "cli/chip_detection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sim/chip_model.hpp"
#include "support/chip_types.hpp"

namespace cobaltine::cli {
namespace {

// What the box's plain commands do on the bus for "R" and "W", on a chip model.
class ModelProbe final : public ChipProbe {
public:
    explicit ModelProbe(sim::ChipModel& chip) : chip_(chip) {}
    ProbeAnswer read(const ProbeAt& at) override {
        const auto select = select_of(at);
        if (!chip_.start(select, now_) || !address(at)) return stop_idle();
        if (!chip_.start(static_cast<std::uint8_t>(select | 1), now_)) return stop_idle();
        const int value = chip_.read(sim::Acknowledge::last);
        chip_.stop(now_);
        return {ProbeAnswer::Kind::answered, value, std::nullopt};
    }
    ProbeAnswer write(const ProbeAt& at, int value) override {
        ++writes;
        if (!chip_.start(select_of(at), now_) || !address(at)) return stop_idle();
        chip_.write(static_cast<std::uint8_t>(value));
        chip_.stop(now_);
        now_ += std::chrono::milliseconds(20);  // past any write cycle
        return read(at);
    }
    int writes = 0;

private:
    static std::uint8_t select_of(const ProbeAt& at) { return static_cast<std::uint8_t>(0xA0 | (at.block << 1)); }
    bool address(const ProbeAt& at) {
        if (at.two_byte && !chip_.write(static_cast<std::uint8_t>(at.address >> 8))) return false;
        return chip_.write(static_cast<std::uint8_t>(at.address));
    }
    ProbeAnswer stop_idle() {
        chip_.stop(now_);
        return {ProbeAnswer::Kind::answered, 0xFF, std::nullopt};
    }
    sim::ChipModel& chip_;
    Instant now_{};
};

enum class Contents { blank, random, lower_half_copy };

std::vector<std::uint8_t> contents(std::size_t size, Contents kind, unsigned seed) {
    std::vector<std::uint8_t> bytes(size, 0xFF);
    if (kind == Contents::blank) return bytes;
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    if (kind == Contents::lower_half_copy) std::copy(bytes.begin(), bytes.begin() + size / 2, bytes.begin() + size / 2);
    return bytes;
}

struct Variant {
    const char* name;
    sim::ChipVariant variant;
};

std::vector<Variant> variants_of(sim::ChipType type) {
    std::vector<Variant> out{{"datasheet", {}}};
    const bool small = type == sim::ChipType::c24c01 || type == sim::ChipType::c24c02;
    if (small) out.push_back({"page=16", {sim::SelectBits::pins, 16}});
    const bool ignores = type >= sim::ChipType::c24c01 && type <= sim::ChipType::c24c08;
    if (ignores) out.push_back({"select=ignored", {sim::SelectBits::ignored, std::nullopt}});
    return out;
}

DeviceType device_type_named(std::string_view name) {
    for (const DeviceType t : testing::every_chip_type)
        if (device_type_info(t).name == name) return t;
    throw std::invalid_argument("no type");
}

bool holds(const std::vector<DeviceType>& types, DeviceType type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

TEST(ChipDetection, TheRightTypeOrAnHonestListOverEveryTypeVariantAndContents) {
    unsigned seed = 1;
    for (const DeviceType device_type : testing::every_chip_type) {
        const std::string_view name = device_type_info(device_type).name;
        const sim::ChipType chip_type = *sim::chip_type_named(name);
        for (const Variant& v : variants_of(chip_type)) {
            for (const Contents kind : {Contents::blank, Contents::random, Contents::lower_half_copy}) {
                SCOPED_TRACE(std::string(name) + " " + v.name + " contents " + std::to_string(static_cast<int>(kind)));
                const auto image = contents(sim::geometry(chip_type).size, kind, seed++);
                for (const bool write_test : {false, true}) {
                    sim::ChipModel chip(chip_type, image, std::nullopt, v.variant);
                    ModelProbe probe(chip);
                    std::vector<std::string> announced;
                    const Detection d =
                        detect_chip(probe, write_test, [&](const std::string& text) { announced.push_back(text); });
                    EXPECT_TRUE(holds(d.candidates, device_type)) << "write test " << write_test;
                    EXPECT_EQ(chip.contents(), image) << "write test " << write_test;
                    EXPECT_TRUE(d.restored);
                    if (!write_test) {
                        EXPECT_EQ(probe.writes, 0);
                        if (d.candidates.size() > 1) {
                            EXPECT_NE(d.advice.find("--write-test writes one byte at"), std::string::npos) << d.advice;
                        }
                        continue;
                    }
                    // Each write was told before it went out; writes that take leave one type.
                    EXPECT_EQ(announced.size() * 2, static_cast<std::size_t>(probe.writes));
                    EXPECT_EQ(d.candidates, std::vector<DeviceType>{device_type});
                }
            }
        }
    }
}

TEST(ChipDetection, RandomContentsOfTheLargestOfEachKindNeedNoWrite) {
    for (const char* name : {"24C16", "24CM02"}) {
        SCOPED_TRACE(name);
        const sim::ChipType type = *sim::chip_type_named(name);
        sim::ChipModel chip(type, contents(sim::geometry(type).size, Contents::random, 7));
        ModelProbe probe(chip);
        EXPECT_EQ(detect_chip(probe, false).candidates, std::vector<DeviceType>{device_type_named(name)});
    }
}

TEST(ChipDetection, WithWpHighTheWriteTestLeavesTheListAndSaysWhy) {
    sim::ChipVariant wp;
    wp.write_protected = true;
    sim::ChipModel chip(sim::ChipType::c24c02, std::vector<std::uint8_t>(256, 0xFF), std::nullopt, wp);
    ModelProbe probe(chip);
    const Detection d = detect_chip(probe, true);
    EXPECT_TRUE(holds(d.candidates, DeviceType::c24c02));
    EXPECT_GT(d.candidates.size(), 1u);
    EXPECT_NE(d.advice.find("write-protected?"), std::string::npos) << d.advice;
}

// A write test reads back both addresses it may have changed, P and where P may alias: a
// write at P that changed cell 0 beside it, which writing P's old byte back does not mend,
// leaves the contents not restored, and the report says so.
TEST(ChipDetection, TheWriteTestReadsBackBothAddressesItMayHaveChanged) {
    class Disturbing final : public ChipProbe {
    public:
        explicit Disturbing(sim::ChipModel& chip) : chip_(chip), model_(chip) {}
        ProbeAnswer read(const ProbeAt& at) override { return model_.read(at); }
        ProbeAnswer write(const ProbeAt& at, int value) override {
            if (!at.two_byte && (at.block != 0 || at.address != 0)) chip_.stick(0, 0x3C);
            return model_.write(at, value);
        }

    private:
        sim::ChipModel& chip_;
        ModelProbe model_;
    };
    sim::ChipModel chip(sim::ChipType::c24c16, std::vector<std::uint8_t>(2048, 0xFF));
    Disturbing probe(chip);
    const Detection d = detect_chip(probe, true);
    EXPECT_FALSE(d.restored);
}

TEST(ChipDetection, AnEmptySocketReadsAsABlankChipOfAnyType) {
    class IdleBus final : public ChipProbe {
    public:
        ProbeAnswer read(const ProbeAt&) override { return {ProbeAnswer::Kind::answered, 0xFF, std::nullopt}; }
        ProbeAnswer write(const ProbeAt&, int) override { return {ProbeAnswer::Kind::answered, 0xFF, std::nullopt}; }
    } idle;
    const Detection d = detect_chip(idle, false);
    EXPECT_EQ(d.candidates.size(), std::size(testing::every_chip_type));
}

}  // namespace
}  // namespace cobaltine::cli
