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
    if (code < 0 || code > 255) fail(FailureKind::range, failure_text::illegal_function_call, "character of a code");
    return std::string(1, static_cast<char>(code));
}

std::string right_part(std::string_view s, std::size_t n) {
    return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

}  // namespace cobaltine
