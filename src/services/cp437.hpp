#pragma once
// Code page 437: the glyph the screen shows for each of the 256 codes, and the way back from
// a typed character to its code. Control codes 1 to 31 and 127 have glyphs of their own
// (smileys, arrows, the house); code 0 and 255 show as blank cells.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cobaltine::cp437 {

// The character the terminal draws for a cell holding this code (0 and 255 draw a space).
char32_t glyph(std::uint8_t code);

// The code whose glyph this character is: ASCII as itself, the rest by the table (U+00A0
// gives 255, a few look-alikes such as Greek beta for sharp s are accepted too).
// nullopt for characters that code page 437 cannot show.
std::optional<std::uint8_t> from_unicode(char32_t character);

void append_utf8(std::string& out, char32_t character);

// The character a code stands for in text, such as a file name: ASCII as itself, the rest
// by the table (255 is the no-break space, not the blank that glyph() draws).
char32_t character(std::uint8_t code);

// UTF-8 text as codes: each character by from_unicode(); a character the code page cannot
// show, and each byte that is not part of a well-formed UTF-8 sequence, as stand_in.
std::string from_utf8(std::string_view text, char stand_in);

// One row of codes as UTF-8 text, every code by its glyph.
std::string to_utf8(const std::string& codes);

}  // namespace cobaltine::cp437
