#pragma once
// Text from the box (the firmware answer) as it may be printed or put in JSON: printable
// ASCII as it is, every other byte as \xNN, so no escape sequence reaches a terminal and
// the JSON stays valid UTF-8. Line ends and blanks at its end are dropped.
#include <string>
#include <string_view>

namespace cobaltine::cli {

inline std::string printable(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace cobaltine::cli
