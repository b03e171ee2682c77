#pragma once
// Text operations with fixed edge behaviour.
#include <cstdint>
#include <string>
#include <string_view>

namespace cobaltine {

std::string hex_text(long value);            // upper case, no leading zeros; -1 -> FFFFFFFF
std::string hex4(long value);                // four digits with leading zeros (0000, 00FF, 7FFF)
std::string upper_case(std::string_view s);  // only a..z change
std::string character_of(long code);         // 0..255 else "Illegal function call"
int code_of(std::string_view s);             // first character; empty -> "Illegal function call"

// From 1, 0 when absent; an empty needle is found at 1 in a non-empty text, nothing in "".
std::size_t position_of(std::string_view needle, std::string_view text);
std::string left_part(std::string_view s, std::size_t n);  // the whole text when n is larger
std::string right_part(std::string_view s, std::size_t n);

}  // namespace cobaltine
