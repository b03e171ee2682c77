// The makers' markings as they are printed on the parts: each maker's prefix and sizes, the
// suffixes passed over, the makers' own pages, and the near names a mistyped one is offered.
#include "chips/part_marking.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/chip_types.hpp"

namespace cobaltine::chips {
namespace {

using enum ChipType;

struct Read {
    std::string text;
    ChipType type;
    std::size_t page;
    bool pins_ignored = false;
    bool generic = false;
};

TEST(PartMarking, EachMakersMarkingIsTheTypeWithTheMakersPage) {
    const Read cases[] = {
        {"24C02", c24c02, 8, false, true},
        {" 24cm02 ", c24cm02, 256, false, true},
        {"24C02N", c24c02, 8},  // the generic name with a suffix
        {"AT24C256C-SSHL-T", c24c256, 64},
        {"at24c02", c24c02, 8},
        {"AT24CM02-SSHM-T", c24cm02, 256},
        {"24LC16B-I/P", c24c16, 16, true},
        {"24AA02", c24c02, 8, true},
        {"24LC00", c24c00, 1},
        {"24FC512-I/SN", c24c512, 128},
        {"24LC1026-I/SN", c24cm01, 128},  // smaller than the 24CM01's 256: writes keep to it
        {"M24C02-WMN6TP", c24c02, 16},
        {"M24C01-R", c24c01, 16},
        {"M24C64-W", c24c64, 32},
        {"M24256-BWMN6TP", c24c256, 64},  // from 128 Kbit on without the C
        {"M24M02-DRMN6TP", c24cm02, 256},
        {"CAT24C02WI-GT3", c24c02, 16},
        {"CAT24C32", c24c32, 32},
        {"CAT24M01", c24cm01, 256},
        {"BR24G1M-3", c24cm01, 256},
        {"BR24T04FJ-W", c24c04, 16},
        {"BR24G128", c24c128, 64},  // not the 1M's leading 1
        {"S-24C08DI-T8T1U3", c24c08, 16},
        {"S-24CM01C", c24cm01, 256},
        {"HT24LC02", c24c02, 8},
        {"FT24C64A", c24c64, 32},
        {"GT24C512B", c24c512, 128},
        {"K24C16B", c24c16, 16},
        {"P24C32C-SSH-MIR", c24c32, 32},
    };
    for (const Read& c : cases) {
        SCOPED_TRACE(c.text);
        const auto marking = read_part_marking(c.text);
        ASSERT_TRUE(marking.has_value());
        EXPECT_EQ(marking->type, c.type);
        EXPECT_EQ(marking->page, c.page);
        EXPECT_EQ(marking->select_pins_ignored, c.pins_ignored);
        EXPECT_EQ(marking->generic, c.generic);
        std::string shown = c.text.substr(c.text.find_first_not_of(' '));
        shown.erase(shown.find_last_not_of(' ') + 1);
        for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(marking->text, shown);  // as the outcome shows it
    }
}

TEST(PartMarking, NoMakerWritesTheseOnes) {
    for (const std::string text : {"", "24C", "AT24C2560", "24C2566", "24LC1025", "M24C128", "M24C512", "HT24LC512",
                                   "AT24C02 X", "CAT24CM01", "foo"}) {
        EXPECT_EQ(read_part_marking(text), std::nullopt) << text;
    }
}

// The 24xx1025 is a maker's 1 Mbit part whose block bit sits where no type here has one: it
// is told as such, not offered its neighbour 24xx1026.
TEST(PartMarking, APartLikeOneOfTheTypesButNoneSaysWhyNot) {
    for (const std::string text : {"24LC1025", "24aa1025-i/p", "24FC1025T-I/SM"}) {
        EXPECT_EQ(read_part_marking(text), std::nullopt) << text;
        const auto reason = why_no_type(text);
        ASSERT_TRUE(reason.has_value()) << text;
        EXPECT_NE(reason->find("bit 3 of the device select"), std::string_view::npos) << *reason;
    }
    for (const std::string text : {"24LC1026", "24LC10256", "AT24C256", "foo"})
        EXPECT_EQ(why_no_type(text), std::nullopt) << text;
}

TEST(PartMarking, AMistypedNameIsOfferedTheNearestKnownOnes) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"24c265", {"24c256"}},
        {"AT24C265", {"at24c256"}},
        {"AT24C2566", {"at24c256"}},  // a suffix may not go on with the size's digits
        {"M24C02x?", {"m24c02"}},
        {"24c1024", {"24c02", "24c04", "24c128"}},  // ties in size order, three at most
        {"foo", {}},
        {"", {}},
    };
    for (const auto& [text, nearest] : cases) EXPECT_EQ(nearest_part_names(text), nearest) << text;
}

TEST(PartMarking, EveryMakersPageIsOneTheModelAccepts) {
    for (const ChipType type : testing::every_chip_type) EXPECT_TRUE(makes_page(type, chip(type).page));
    EXPECT_TRUE(makes_page(c24c02, 16));
    EXPECT_TRUE(makes_page(c24cm01, 128));
    EXPECT_FALSE(makes_page(c24c64, 16));
    EXPECT_FALSE(makes_page(c24c04, 8));
}

}  // namespace
}  // namespace cobaltine::chips
