#include "services/text.hpp"

#include <gtest/gtest.h>

#include "services/failure.hpp"

namespace cobaltine {
namespace {

TEST(Text, HexText) {
    struct Case {
        long value;
        const char* hex;
    };
    for (const Case& c : {Case{0, "0"}, Case{255, "FF"}, Case{-1, "FFFFFFFF"}, Case{0x7FFF, "7FFF"}, Case{10, "A"},
                          Case{-256, "FFFFFF00"}, Case{0xABCDEF, "ABCDEF"}})
        EXPECT_EQ(hex_text(c.value), c.hex) << c.value;
}

TEST(Text, Hex4PadsToFourDigits) {
    struct Case {
        long value;
        const char* hex;
    };
    for (const Case& c :
         {Case{0, "0000"}, Case{255, "00FF"}, Case{0x1F0, "01F0"}, Case{32767, "7FFF"}, Case{0x12345, "12345"}})
        EXPECT_EQ(hex4(c.value), c.hex) << c.value;
}

TEST(Text, UpperCaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(upper_case("abz AZ 09 {}`@"), "ABZ AZ 09 {}`@");
    EXPECT_EQ(upper_case("\x81\xa4\xe1"), "\x81\xa4\xe1");  // CP437 letters stay as they are
}

TEST(Text, CharacterOfAndCodeOf) {
    EXPECT_EQ(character_of(0), std::string(1, '\0'));
    EXPECT_EQ(character_of(255), "\xff");
    for (long bad : {-1L, 256L, 100000L}) {
        try {
            character_of(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const Failure& f) {
            EXPECT_STREQ(f.what(), "Illegal function call");
        }
    }
}

TEST(Text, RightPart) {
    EXPECT_EQ(right_part("abcdef", 2), "ef");
    EXPECT_EQ(right_part("abc", 9), "abc");
    EXPECT_EQ(right_part("abc", 0), "");
}

}  // namespace
}  // namespace cobaltine
