// The words for a write the chip took without changing, and for contents that repeat.
#include "cli/fault_words.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cobaltine::cli {
namespace {

std::string repeated(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

std::string counting(std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) out += static_cast<char>((i * 13 + i / 256) & 0xFF);
    return out;
}

TEST(FaultWords, TheRepeatSizeOfAnImage) {
    struct Case {
        const char* name;
        std::string image;
        std::optional<std::size_t> repeat;
    };
    const Case cases[] = {
        {"a 24C02 read as a 24C16", repeated(counting(256), 8), 256},
        {"a 24C00 read as a 24C01", repeated(counting(16), 8), 16},
        {"a 24C512 read as a 24CM02", repeated(counting(65536), 4), 65536},
        {"one repeat only: the halves", repeated(counting(1024), 2), 1024},
        {"all one value: an erased chip tells nothing", std::string(2048, '\xFF'), std::nullopt},
        {"all zero", std::string(256, '\0'), std::nullopt},
        {"distinct halves", counting(2048), std::nullopt},
        {"halves that differ in the last byte", repeated(counting(128), 2).substr(0, 255) + "x", std::nullopt},
        {"not a chip's size", repeated(counting(96), 2), std::nullopt},
        {"empty", std::string(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(repeat_size(c.image), c.repeat) << c.name;
}

TEST(FaultWords, TheRepeatWarningNamesTheSizeAndTheSmallerTypeOfTheSameAddressing) {
    const std::string warning = repeat_warning(device_type_info(DeviceType::c24c64), repeated(counting(4096), 2));
    EXPECT_NE(warning.find("smaller than the 24C64 given"), std::string::npos) << warning;
    EXPECT_NE(warning.find("repeat every 4096 bytes, as a 24C32's would"), std::string::npos) << warning;
    EXPECT_NE(warning.find("run cobaltine detect"), std::string::npos) << warning;
    // 256 bytes: a 24C02 for a one-byte type; a two-byte type of that size there is not.
    EXPECT_NE(repeat_warning(device_type_info(DeviceType::c24c16), repeated(counting(256), 8)).find("24C02's"),
              std::string::npos);
    EXPECT_EQ(repeat_warning(device_type_info(DeviceType::c24c16), counting(2048)), "");
}

// A pass in which the byte at address needed retries; built out of line, since g++ 12 at -O3
// takes a vector braced in place inside the case table for one it may destroy unset.
TransportReport retried_at(int address, int retries) {
    TransportReport report;
    report.retried.push_back({address, retries});
    return report;
}

TEST(FaultWords, AWriteThatChangedNothing) {
    struct Case {
        const char* name;
        CheckFailure failure;
        TransportReport transport;
        std::optional<std::string> words;
    };
    const std::string wp(write_protect_words);
    const Case cases[] = {
        {"the old byte read back", {0x10, 0x33, 0x5A}, {}, wp},
        {"a blank cell kept, or no chip", {0x00, 0xFF, 0x12}, {}, wp + ", or no chip in the socket"},
        {"retried at the failing address only", {0x10, 0x33, 0x5A}, retried_at(0x10, 2), wp},
        {"another address took at a repeat: writes do change cells",
         {0x10, 0x33, 0x5A},
         retried_at(0x04, 1),
         std::nullopt},
        {"no answer: the box, not the chip", {0x10, -1, 0x5A}, {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(write_fault_words(c.failure, c.transport), c.words) << c.name;
}

}  // namespace
}  // namespace cobaltine::cli
