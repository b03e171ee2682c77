#include "services/text.hpp"

#include "services/failure.hpp"

namespace cobaltine {

std::string hex_text(long value) {
    // Negative numbers show as their 32-bit two's complement.
    auto bits = static_cast<std::uint32_t>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[bits & 0xF]);
        bits >>= 4;
    } while (bits != 0);
    return digits;
}

std::string hex4(long value) {
    std::string digits = hex_text(value);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

std::string upper_case(std::string_view s) {
    std::string result(s);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string character_of(long code) {
    if (code < 0 || code > 255) fail(failure_text::illegal_function_call, "character of a code");
    return std::string(1, static_cast<char>(code));
}

int code_of(std::string_view s) {
    if (s.empty()) fail(failure_text::illegal_function_call, "code of a text");
    return static_cast<unsigned char>(s.front());
}

std::size_t position_of(std::string_view needle, std::string_view text) {
    if (text.empty()) return 0;
    const std::size_t at = text.find(needle);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string left_part(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

std::string right_part(std::string_view s, std::size_t n) {
    return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

}  // namespace cobaltine
