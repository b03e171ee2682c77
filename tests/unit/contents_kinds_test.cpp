// EDID and SPD contents told by their signatures, their checksums checked and corrected.
#include <gtest/gtest.h>

#include <string>

#include "cli/contents_kinds.hpp"
#include "support/contents_images.hpp"

namespace cobaltine::testing {
namespace {

using cli::ContentsKind;

TEST(ContentsKinds, Crc16CheckValue) { EXPECT_EQ(cli::crc16_xmodem("123456789"), 0x31C3); }

struct KindCase {
    const char* name;
    std::string image;
    ContentsKind kind;
    std::size_t checksums;
    std::size_t spoiled;  // a byte that a checksum covers
    const char* detail;
};

TEST(ContentsKinds, EachKindIsToldAndItsChecksumsCheckedAndCorrected) {
    const KindCase cases[] = {
        {"EDID", edid_image(0, 1), ContentsKind::edid, 1, 40, "1.3, maker ABC, 1 block"},
        {"EDID and an extension", edid_image(1, 2), ContentsKind::edid, 2, 200, "1.3, maker ABC, 2 blocks"},
        {"DDR3 SPD over 0-116", spd_image(0x0B, 0x92, 256, 3), ContentsKind::ddr3_spd, 1, 116, "revision 1.1"},
        {"DDR3 SPD over 0-125", spd_image(0x0B, 0x12, 256, 4), ContentsKind::ddr3_spd, 1, 125, "revision 1.1"},
        {"DDR4 SPD", spd_image(0x0C, 0x23, 512, 5), ContentsKind::ddr4_spd, 1, 125, "revision 1.1"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto right = cli::recognise_contents(c.image);
        ASSERT_TRUE(right);
        EXPECT_EQ(right->kind, c.kind);
        EXPECT_EQ(right->detail, c.detail);
        EXPECT_EQ(right->checksums.size(), c.checksums);
        EXPECT_TRUE(right->right());
        std::string same = c.image;
        EXPECT_TRUE(cli::fix_contents_checksums(same).empty());
        EXPECT_EQ(same, c.image);

        std::string spoiled = c.image;
        spoiled[c.spoiled] = static_cast<char>(spoiled[c.spoiled] ^ 0x5A);
        const auto wrong = cli::recognise_contents(spoiled);
        ASSERT_TRUE(wrong);
        EXPECT_FALSE(wrong->right());
        EXPECT_NE(cli::contents_text(*wrong).find("it should be"), std::string::npos) << cli::contents_text(*wrong);
        std::string fixed = spoiled;
        EXPECT_EQ(cli::fix_contents_checksums(fixed).size(), 1u);
        EXPECT_TRUE(cli::recognise_contents(fixed)->right());
        // Only the checksum's own bytes changed.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < fixed.size(); ++i) changed += fixed[i] != spoiled[i] ? 1 : 0;
        EXPECT_LE(changed, 2u);
    }
    // A byte outside the DDR3 coverage of 0-116 leaves its CRC right.
    std::string outside = spd_image(0x0B, 0x92, 256, 6);
    outside[120] = static_cast<char>(outside[120] ^ 1);
    EXPECT_TRUE(cli::recognise_contents(outside)->right());
}

TEST(ContentsKinds, OtherBytesAreNoneOfThem) {
    std::string almost_edid = edid_image(0, 7);
    almost_edid[7] = 0x01;
    std::string key_only = random_bytes(256, 8);
    key_only[0] = 0x00;  // no size code: not an SPD, whatever byte 2 says
    key_only[2] = 0x0B;
    for (const std::string& bytes :
         {std::string(256, '\xFF'), std::string(64, '\0'), almost_edid, key_only, edid_image(0, 9).substr(0, 127)})
        EXPECT_FALSE(cli::recognise_contents(bytes));
}

}  // namespace
}  // namespace cobaltine::testing
