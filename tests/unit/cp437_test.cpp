#include "services/cp437.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

namespace cobaltine {
namespace {

std::string utf8_of_codes(unsigned first, unsigned last) {
    std::string codes;
    for (unsigned code = first; code <= last; ++code) codes += static_cast<char>(code);
    return cp437::to_utf8(codes);
}

TEST(Cp437, MenuBoxCharactersAreTheUnicodeLineDrawings) {
    EXPECT_EQ(cp437::to_utf8("\xDA\xC4\xBF\xB3\xC0\xD9"), "┌─┐│└┘");
}

TEST(Cp437, ControlCodesShowTheirGlyphs) {
    EXPECT_EQ(utf8_of_codes(1, 31), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    EXPECT_EQ(cp437::glyph(0x7F), U'⌂');
}

TEST(Cp437, UpperHalfFollowsTheCodePage) {
    EXPECT_EQ(utf8_of_codes(0x80, 0x9F), "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ");
    EXPECT_EQ(utf8_of_codes(0xA0, 0xBF), "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐");
    EXPECT_EQ(utf8_of_codes(0xC0, 0xDF), "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀");
    EXPECT_EQ(utf8_of_codes(0xE0, 0xFE), "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■");
}

TEST(Cp437, NulAndNoBreakSpaceShowAsBlanks) {
    EXPECT_EQ(cp437::glyph(0x00), U' ');
    EXPECT_EQ(cp437::glyph(0xFF), U' ');
    EXPECT_EQ(cp437::glyph(0x20), U' ');
}

TEST(Cp437, EveryGlyphIsOneCellWide) {
    // A glyph of another width would shift the rest of its row on the terminal.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (unsigned code = 0; code < 256; ++code)
        EXPECT_EQ(::wcwidth(static_cast<wchar_t>(cp437::glyph(static_cast<std::uint8_t>(code)))), 1) << "code " << code;
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, TypedCharacterGivesBackItsCode) {
    std::set<char32_t> seen;
    for (unsigned code = 1; code < 255; ++code) {
        const char32_t g = cp437::glyph(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(g).second) << "glyph of code " << code << " is not unique";
        EXPECT_EQ(cp437::from_unicode(g), code) << "code " << code;
    }
    EXPECT_EQ(cp437::from_unicode(U'\u00A0'), 0xFF);
}

TEST(Cp437, LookAlikesAreAcceptedAndForeignCharactersRefused) {
    EXPECT_EQ(cp437::from_unicode(U'β'), 0xE1);
    EXPECT_EQ(cp437::from_unicode(U'Ω'), 0xEA);  // the ohm sign
    EXPECT_EQ(cp437::from_unicode(U'μ'), 0xE6);  // Greek mu
    for (const char32_t foreign : {U'€', U'ā', U'漢', U'\u0000', U'\U0001F600'})
        EXPECT_FALSE(cp437::from_unicode(foreign).has_value()) << static_cast<unsigned>(foreign);
}

}  // namespace
TEST(Cp437, FromUtf8ShowsWhatItCannotAsTheStandIn) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc"},          {"\xC3\xBC\xE2\x95\x94", "\x81\xC9"},  // u umlaut, a box corner
        {"\xE2\x82\xAC", "?"},                                          // the euro sign
        {"\xC0\xAF", "??"},                                             // overlong
        {"\xED\xA0\x80", "???"},                                        // a surrogate
        {"a\xE2\x82", "a??"},                                           // cut off
        {"\xFF\x80", "??"},                                             // stray bytes
        {"\xC2\xA0", "\xFF"},                                           // the no-break space is code 255
    };
    for (const auto& [utf8, codes] : cases) EXPECT_EQ(cp437::from_utf8(utf8, '?'), codes) << utf8;
    EXPECT_EQ(cp437::character(0xFF), U'\u00A0');
    EXPECT_EQ(cp437::character(0x82), U'\u00E9');
}

}  // namespace cobaltine
