#include "adapters/row/option_row.hpp"

#include <stdexcept>

#include "services/failure.hpp"
#include "services/option_text.hpp"

namespace cobaltine::adapters {

std::optional<std::uint32_t> read_flag(std::optional<std::string_view> value) {
    if (value) return std::nullopt;
    return 1;
}

std::optional<std::uint32_t> read_number_up_to(std::optional<std::string_view> value, std::uint32_t max) {
    if (!value) return std::nullopt;
    return parse_option_number(*value, max);
}

void parse_options(std::span<const OptionRow> rows, std::string_view text, std::string_view unknown,
                   OptionValues& values, std::string* rest) {
    for (const OptionItem& item : option_items(text)) {
        const OptionRow* row = nullptr;
        for (const OptionRow& r : rows)
            if (r.name == item.name) row = &r;
        std::optional<std::uint32_t> value;
        if (row) value = row->read(item.value);
        if (row && !value && !row->problem.empty()) {
            std::string why = std::string(row->name) + ": " + std::string(row->problem);
            if (row->quotes_value) why += ", got '" + std::string(item.value.value_or(std::string_view{})) + "'";
            fail_usage(why);
        }
        if (value) {
            values.set(row->name, *value);
            values.set_text(row->name, item.value.value_or(std::string_view{}));
        } else if (rest) {
            if (!rest->empty()) *rest += ',';
            *rest += std::string(item.text);
        } else {
            fail_usage(std::string(item.name.empty() ? item.text : item.name) + ": " + std::string(unknown));
        }
    }
}

std::string options_usage(std::span<const OptionRow> rows) {
    std::string text;
    for (const OptionRow& row : rows) text += option_usage_line(row.syntax, row.help);
    return text;
}

std::vector<std::string_view> option_names(std::span<const OptionRow> rows) {
    std::vector<std::string_view> names;
    for (const OptionRow& row : rows) names.push_back(row.name);
    return names;
}

}  // namespace cobaltine::adapters
