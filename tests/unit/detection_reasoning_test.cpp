// The reasoning of chip detection, with no transport: observations in, the types that remain out.
#include "cli/detection_reasoning.hpp"

#include <gtest/gtest.h>

namespace cobaltine::cli {
namespace {

constexpr auto t00 = DeviceType::c24c00;
constexpr auto t01 = DeviceType::c24c01;
constexpr auto t02 = DeviceType::c24c02;
constexpr auto t04 = DeviceType::c24c04;
constexpr auto t08 = DeviceType::c24c08;
constexpr auto t16 = DeviceType::c24c16;
constexpr auto t32 = DeviceType::c24c32;
constexpr auto t64 = DeviceType::c24c64;
constexpr auto t128 = DeviceType::c24c128;
constexpr auto t256 = DeviceType::c24c256;
constexpr auto t512 = DeviceType::c24c512;
constexpr auto m01 = DeviceType::c24cm01;
constexpr auto m02 = DeviceType::c24cm02;

Observation one(int block, int address, std::optional<int> byte, std::optional<bool> selected = std::nullopt) {
    return {{block, false, address}, false, 0, byte, selected};
}
Observation two(int block, int address, std::optional<int> byte, std::optional<bool> selected = std::nullopt) {
    return {{block, true, address}, false, 0, byte, selected};
}
Observation write_one(int address, int written, std::optional<int> back, std::optional<bool> selected = std::nullopt) {
    return {{0, false, address}, true, written, back, selected};
}

TEST(DetectionReasoning, FromObservationsToTheTypesThatRemain) {
    struct Case {
        const char* what;
        std::vector<Observation> seen;
        std::vector<DeviceType> remaining;
    };
    const Case cases[] = {
        {"nothing seen: every type", {}, {t00, t01, t02, t04, t08, t16, t32, t64, t128, t256, t512, m01, m02}},
        {"a box's FFh is no chip or a cell holding FFh",
         {one(0, 0x00, 0xFF), one(1, 0x00, 0xFF)},
         {t00, t01, t02, t04, t08, t16, t32, t64, t128, t256, t512, m01, m02}},
        {"cells 16 apart differ: not a 24C00",
         {one(0, 0x00, 0x11), one(0, 0x10, 0x22)},
         {t01, t02, t04, t08, t16, t32, t64, t128, t256, t512, m01, m02}},
        {"A2h not acknowledged: no part that decodes it",
         {one(0, 0x00, 0x11, true), one(0, 0x80, 0x22, true), one(1, 0x00, std::nullopt, false)},
         {t02, t32, t64, t128, t256, t512}},
        {"A2h acknowledged, its cell differs from A0h's: a 24C04 or larger one-byte part, or a wide part",
         {one(0, 0x00, 0x11, true), one(1, 0x00, 0x22, true), one(4, 0x00, std::nullopt, false)},
         {t04, t08, m01, m02}},
        {"two address bytes, the second one refused after the select: a one-byte part with WP high",
         {one(0, 0x00, 0x11, true), two(0, 0x0012, std::nullopt, true)},
         {t00, t01, t02, t04, t08, t16}},
        {"one address byte vs two on the same cell: a one-byte part reads the high byte's cell",
         {one(0, 0x12, 0x5A), one(0, 0x00, 0x33), two(0, 0x1200, 0x5A), two(0, 0x0000, 0x77)},
         {t32, t64, t128, t256, t512, m01, m02}},
        {"a write that takes and reads back: not write-protected, so a two-byte part could only ignore it",
         {one(0, 0x00, 0x11, true), write_one(0x00, 0x5A, 0x5A, true), one(0, 0x00, 0x5A, true)},
         {t00, t01, t02, t04, t08, t16, t32, t64, t128, t256, t512, m01, m02}},
        {"a one-byte write that reads back neither the old byte nor the new: no one-byte part",
         {one(0, 0x00, 0x11, true), write_one(0x00, 0x5A, 0x33, true), one(1, 0x00, std::nullopt, false)},
         {t32, t64, t128, t256, t512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(remaining_types(c.seen), c.remaining);
    }
}

TEST(DetectionReasoning, TheLargerTypesThatRemainOnlyBecauseTheirContentsWouldRepeatAreNamed) {
    // Cells 8 KB apart read alike, 4 KB apart differently: a 24C64, or a larger part whose
    // contents repeat every 8 KB; the 24C32 is out, and a one-byte part reads cell 00h otherwise.
    const std::vector<Observation> seen{two(0, 0x0012, 0x5A, true), two(0, 0x2012, 0x5A, true),
                                        two(0, 0x1012, 0x33, true), one(1, 0x00, std::nullopt, false),
                                        one(0, 0x00, 0x77, true)};
    std::vector<Hypothesis> left = every_hypothesis();
    std::erase_if(left, [&seen](const Hypothesis& h) { return !consistent(h, seen); });
    EXPECT_EQ(types_of(left), (std::vector<DeviceType>{t64, t128, t256, t512}));
    EXPECT_EQ(only_if_repeating(left, seen), (std::vector<DeviceType>{t128, t256, t512}));
    // Reads that never met on one cell leave every larger type a real candidate.
    const std::vector<Observation> apart{two(0, 0x0012, 0x5A, true), two(0, 0x1012, 0x33, true)};
    left = every_hypothesis();
    std::erase_if(left, [&apart](const Hypothesis& h) { return !consistent(h, apart); });
    EXPECT_EQ(only_if_repeating(left, apart), std::vector<DeviceType>{});
}

}  // namespace
}  // namespace cobaltine::cli
