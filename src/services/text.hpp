#pragma once
// Text operations with fixed edge behaviour.
#include <cstdint>
#include <string>
#include <string_view>

namespace cobaltine {

std::string hex_text(long value);                           // upper case, no leading zeros; -1 -> FFFFFFFF
std::string hex4(long value);                               // four digits with leading zeros (0000, 00FF, 7FFF)
std::string upper_case(std::string_view s);                 // only a..z change
std::string character_of(long code);                        // 0..255 else "Illegal function call"
std::string right_part(std::string_view s, std::size_t n);  // the last n; the whole text when n is larger

}  // namespace cobaltine
