#include "box/core/box_options.hpp"

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace cobaltine::box {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return parts;
        begin = end + 1;
    }
}

[[noreturn]] void bad(std::string_view option, std::string_view why) {
    throw std::invalid_argument(std::string(option) + ": " + std::string(why));
}

int digit_value(char c, int base) {
    const auto u = static_cast<unsigned char>(c);
    int value = 99;
    if (std::isdigit(u) != 0) value = c - '0';
    else if (std::isxdigit(u) != 0) value = std::tolower(u) - 'a' + 10;
    return value < base ? value : -1;
}

std::size_t chip_size(const BoxOptions& options) {
    return options.chip ? geometry(*options.chip).size : 0;
}

// "A:X;A:X" with A an address of the chip and X at most max_value.
std::map<std::uint32_t, std::uint32_t> parse_address_pairs(std::string_view option, std::string_view value,
                                                           const BoxOptions& options, std::uint32_t max_value) {
    if (!options.chip) bad(option, "there is no chip (chip=none)");
    const std::size_t size = chip_size(options);
    std::map<std::uint32_t, std::uint32_t> pairs;
    for (const std::string_view pair : split(value, ';')) {
        const std::size_t colon = pair.find(':');
        if (colon == std::string_view::npos) bad(option, "expected ADDRESS:VALUE, got '" + std::string(pair) + "'");
        const auto address = parse_box_number(pair.substr(0, colon), static_cast<std::uint32_t>(size - 1));
        if (!address) bad(option, "bad address '" + std::string(pair.substr(0, colon)) + "' for a chip of " +
                                      std::to_string(size) + " bytes");
        const auto number = parse_box_number(pair.substr(colon + 1), max_value);
        if (!number) bad(option, "bad value '" + std::string(pair.substr(colon + 1)) + "'");
        pairs[*address] = *number;
    }
    return pairs;
}

// Two hex digits a byte, so that any byte (a comma, a NUL, an escape) can be given.
std::string parse_hex_bytes(std::string_view option, std::string_view value) {
    if (value.size() % 2 != 0) bad(option, "expected pairs of hex digits, got '" + std::string(value) + "'");
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); i += 2) {
        const int high = digit_value(value[i], 16), low = digit_value(value[i + 1], 16);
        if (high < 0 || low < 0) bad(option, "expected pairs of hex digits, got '" + std::string(value) + "'");
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::size_t parse_count(std::string_view option, std::string_view value, std::uint32_t max = 0xFFFFFFFFu) {
    const auto number = parse_box_number(value, max);
    if (!number) bad(option, "bad count '" + std::string(value) + "'");
    return *number;
}

}  // namespace

std::optional<std::uint32_t> parse_box_number(std::string_view text, std::uint32_t max) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
        base = 16;
        text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = digit_value(c, base);
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

BoxOptions parse_box_options(std::string_view text) {
    BoxOptions options;
    // The fault addresses depend on the chip, so they are checked once the chip is known.
    std::vector<std::pair<std::string_view, std::string_view>> faults;
    for (const std::string_view item : split(text, ',')) {
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const bool has_value = equals != std::string_view::npos;
        const std::string_view value = has_value ? item.substr(equals + 1) : std::string_view{};
        const auto needs_value = [&] {
            if (!has_value) bad(name, "needs a value (" + std::string(name) + "=...)");
        };
        const auto takes_none = [&] {
            if (has_value) bad(name, "takes no value");
        };
        if (name == "chip") {
            needs_value();
            if (value == "none") {
                options.chip.reset();
            } else if (const auto type = chip_type_named(value)) {
                options.chip = *type;
            } else {
                bad(name, "unknown chip '" + std::string(value) + "' (24c00 to 24c256 or none)");
            }
        } else if (name == "image") {
            needs_value();
            if (value.empty()) bad(name, "needs a path");
            options.image = value;
        } else if (name == "version") {
            needs_value();
            options.version = value;
        } else if (name == "version_hex") {
            needs_value();
            options.version = parse_hex_bytes(name, value);
        } else if (name == "timing") {
            needs_value();
            if (value == "wire") options.timing = Timing::wire;
            else if (value == "fast") options.timing = Timing::fast;
            else bad(name, "expected wire or fast, got '" + std::string(value) + "'");
        } else if (name == "silent") {
            takes_none();
            options.silent = true;
        } else if (name == "lines") {
            needs_value();
            if (value == "off") options.lines_off = true;
            else if (value == "on") options.lines_off = false;
            else bad(name, "expected off or on, got '" + std::string(value) + "'");
        } else if (name == "absent") {
            takes_none();
            options.absent = true;
        } else if (name == "stuck" || name == "flaky") {
            needs_value();
            faults.emplace_back(name, value);
        } else if (name == "drop") {
            needs_value();
            options.drop = parse_count(name, value);
        } else if (name == "stray") {
            needs_value();
            options.stray = parse_count(name, value, max_stray);
        } else if (name == "log") {
            needs_value();
            if (value.empty()) bad(name, "needs a path");
            options.log = value;
        } else {
            bad(name.empty() ? item : name, "unknown box option");
        }
    }
    for (const auto& [name, value] : faults) {
        if (name == "stuck") {
            for (const auto& [address, cell] : parse_address_pairs(name, value, options, 0xFF)) {
                options.stuck[address] = static_cast<std::uint8_t>(cell);
            }
        } else {
            for (const auto& [address, count] : parse_address_pairs(name, value, options, 0xFFFFFFFFu)) {
                options.flaky[address] = count;
            }
        }
    }
    if (!options.image.empty() && !options.chip) bad("image", "there is no chip (chip=none)");
    return options;
}

}  // namespace cobaltine::box
