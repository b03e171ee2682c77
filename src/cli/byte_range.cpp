#include "cli/byte_range.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "cli/hex_text.hpp"
#include "services/failure.hpp"

namespace cobaltine::cli {

namespace {

// Far past the largest chip, and far from overflowing with the K.
constexpr long long largest_count = 1LL << 40;

int digit_value(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u) != 0) return c - '0';
    if (std::isxdigit(u) != 0) return std::tolower(u) - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<long long> parse_byte_count(std::string_view text) {
    long long unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
        unit = 1024;
        text.remove_suffix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        const int d = digit_value(c);
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
        if (value > largest_count) return std::nullopt;
    }
    return value * unit;
}

AddressRange chip_range(std::optional<long long> offset, std::optional<long long> length, int size) {
    const long long first = offset.value_or(0);
    if (first >= size)
        fail_usage("--offset " + address_text(static_cast<int>(std::min<long long>(first, 0xFFFFFF))) +
                   " lies past the chip's end (" + address_text(size - 1) + ")");
    const long long count = length.value_or(size - first);
    if (count == 0) fail_usage("--length 0 names no byte");
    if (first + count > size)
        fail_usage("--offset " + address_text(static_cast<int>(first)) + " and --length " + std::to_string(count) +
                   " reach past the chip's end (" + address_text(size - 1) + ")");
    return {static_cast<int>(first), static_cast<int>(first + count - 1)};
}

}  // namespace cobaltine::cli
