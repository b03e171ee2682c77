#include "services/option_text.hpp"

#include <cctype>

namespace cobaltine {

namespace {

int take_base(std::string_view& text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        return 16;
    }
    if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
        text.remove_suffix(1);
        return 16;
    }
    return 10;
}

}  // namespace

std::vector<std::string_view> split_text(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return parts;
        begin = end + 1;
    }
}

int digit_value(char c, int base) {
    const auto u = static_cast<unsigned char>(c);
    int value = 99;
    if (std::isdigit(u) != 0) value = c - '0';
    else if (std::isxdigit(u) != 0) value = std::tolower(u) - 'a' + 10;
    return value < base ? value : -1;
}

std::vector<OptionItem> option_items(std::string_view text) {
    std::vector<OptionItem> items;
    for (const std::string_view item : split_text(text, ',')) {
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) value = item.substr(equals + 1);
        items.push_back({item, item.substr(0, equals), value});
    }
    return items;
}

std::optional<std::uint32_t> parse_option_number(std::string_view text, std::uint32_t max) {
    const int base = take_base(text);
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

std::string option_usage_line(std::string_view syntax, std::string_view help) {
    constexpr std::size_t help_column = 20;
    std::string line = "  " + std::string(syntax);
    line += line.size() + 2 > help_column ? std::string(2, ' ') : std::string(help_column - line.size(), ' ');
    for (const char c : help) line += c == '\n' ? "\n" + std::string(help_column, ' ') : std::string(1, c);
    return line + "\n";
}

}  // namespace cobaltine
