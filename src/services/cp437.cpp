#include "services/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace cobaltine::cp437 {

namespace {

// Codes 0 to 31 and 127 are the glyphs of the control codes; 32 to 126 are ASCII.
constexpr std::array<char32_t, 32> low_glyphs{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};
constexpr char32_t house = 0x2302;  // 7F

constexpr std::array<char32_t, 128> high_glyphs{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

// Characters that people type for a code whose table glyph is a near twin.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 6> look_alikes{{
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x2211, 0xE4},  // n-ary sum for capital sigma
    {0x03BC, 0xE6},  // Greek mu for micro sign
    {0x2126, 0xEA},  // ohm sign for capital omega
    {0x2205, 0xED},  // empty set for phi
    {0x2208, 0xEE},  // element of for epsilon
}};

// The table glyph of every code; code 0 is a space, 255 the no-break space it really is.
constexpr char32_t table_glyph(unsigned code) {
    if (code < 32) return code == 0 ? 0x0000 : low_glyphs[code];
    if (code < 127) return static_cast<char32_t>(code);
    if (code == 127) return house;
    return high_glyphs[code - 128];
}

}  // namespace

char32_t glyph(std::uint8_t code) {
    const char32_t g = table_glyph(code);
    return (g == 0x0000 || g == 0x00A0) ? U' ' : g;
}

std::optional<std::uint8_t> from_unicode(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
    if (character == 0) return std::nullopt;
    for (unsigned code = 1; code < 256; ++code)
        if (table_glyph(code) == character) return static_cast<std::uint8_t>(code);
    const auto twin = std::find_if(look_alikes.begin(), look_alikes.end(),
                                   [&](const auto& entry) { return entry.first == character; });
    if (twin != look_alikes.end()) return twin->second;
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t character(std::uint8_t code) { return code < 128 ? static_cast<char32_t>(code) : table_glyph(code); }

namespace {

// The character of a well-formed UTF-8 sequence at the front of text, and its length;
// nullopt for a stray, overlong, surrogate or cut-off sequence.
std::optional<std::pair<char32_t, std::size_t>> next_utf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return std::pair{static_cast<char32_t>(lead), std::size_t{1}};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return std::pair{c, length};
}

}  // namespace

std::string from_utf8(std::string_view text, char stand_in) {
    std::string codes;
    while (!text.empty()) {
        const auto next = next_utf8(text);
        if (!next) {
            codes += stand_in;
            text.remove_prefix(1);
            continue;
        }
        const auto code = from_unicode(next->first);
        codes += code ? static_cast<char>(*code) : stand_in;
        text.remove_prefix(next->second);
    }
    return codes;
}

std::string to_utf8(const std::string& codes) {
    std::string out;
    out.reserve(codes.size());
    for (const char code : codes) append_utf8(out, glyph(static_cast<std::uint8_t>(code)));
    return out;
}

}  // namespace cobaltine::cp437
