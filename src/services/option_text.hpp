#pragma once
// How options are written wherever the user gives a list of them ("chip=24c16,silent" to the
// built-in box, "pins=2,speed=100" to an adapter): comma-separated items, each a name with or
// without "=VALUE", and numbers in decimal (255) or hex (0xFF, FFh).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobaltine {

// The items of an "a=b,c" list, empty items skipped; value is nullopt for an item without "=".
struct OptionItem {
    std::string_view text;  // the whole item
    std::string_view name;
    std::optional<std::string_view> value;
};
std::vector<OptionItem> option_items(std::string_view text);

// The parts of text between separators, empty ones kept: "1;;2" gives "1", "" and "2".
std::vector<std::string_view> split_text(std::string_view text, char separator);

// The value of a digit in base 10 or 16 (either case), or -1 when c is none.
int digit_value(char c, int base);

// A number in the syntax above; nullopt when the text is not one or exceeds max.
std::optional<std::uint32_t> parse_option_number(std::string_view text, std::uint32_t max);

// One usage line: the syntax, the help from column 21, its later lines indented as far.
std::string option_usage_line(std::string_view syntax, std::string_view help);

}  // namespace cobaltine
