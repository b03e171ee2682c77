#pragma once
// The options of a port's mapping, "pins=2,speed=100": each adapter states its own as rows,
// and one parser reads every adapter's. The usage text and the manual page's list come from
// the same rows.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cobaltine::adapters {

struct OptionRow {
    std::string_view name;    // "pins"
    std::string_view syntax;  // "pins=0..7", for the usage
    std::string_view help;
    // The option's value from what follows its "=" (nullopt when there is no "="); nullopt
    // when that is no value of this option.
    std::optional<std::uint32_t> (*read)(std::optional<std::string_view> value);
    // Why a value was refused, after "NAME: "; empty: the item is then not this option at
    // all (a flag written with a value may be another table's option).
    std::string_view problem;
    bool quotes_value = false;  // the refusal ends ", got 'VALUE'"
};

// The values the options gave, by name; a flag given reads 1.
class OptionValues {
public:
    void set(std::string_view name, std::uint32_t value) { values_[std::string(name)] = value; }
    // The value as written, for an option whose value is no number (a seed and a rate).
    void set_text(std::string_view name, std::string_view text) { texts_[std::string(name)] = std::string(text); }
    std::string text_of(std::string_view name) const {
        const auto it = texts_.find(name);
        return it == texts_.end() ? std::string() : it->second;
    }
    bool given(std::string_view name) const { return values_.find(name) != values_.end(); }
    std::uint32_t value_or(std::string_view name, std::uint32_t fallback) const {
        const auto it = values_.find(name);
        return it == values_.end() ? fallback : it->second;
    }

private:
    std::map<std::string, std::uint32_t, std::less<>> values_;
    std::map<std::string, std::string, std::less<>> texts_;
};

// The readers the tables share.
std::optional<std::uint32_t> read_flag(std::optional<std::string_view> value);
std::optional<std::uint32_t> read_number_up_to(std::optional<std::string_view> value, std::uint32_t max);
template <std::uint32_t max>
std::optional<std::uint32_t> read_number(std::optional<std::string_view> value) {
    return read_number_up_to(value, max);
}

// Reads "a=b,c" by the rows, in order, into values; empty items are skipped. An item that no
// row takes goes to rest when rest is given ("a,b" in their order), and otherwise is refused as
// "NAME: <unknown>". A refusal throws a usage Failure with its text.
void parse_options(std::span<const OptionRow> rows, std::string_view text, std::string_view unknown,
                   OptionValues& values, std::string* rest = nullptr);

// One usage line per row, and the rows' names.
std::string options_usage(std::span<const OptionRow> rows);
std::vector<std::string_view> option_names(std::span<const OptionRow> rows);

}  // namespace cobaltine::adapters
