#include "adapters/row/adapter_row.hpp"

namespace cobaltine::adapters {

std::uint8_t pins_of(const AdapterMapping& mapping) {
    return static_cast<std::uint8_t>(mapping.options.value_or(pins_option.name, 0));
}

std::string_view prefix_of(std::string_view mapping) { return mapping.substr(0, mapping.find_first_of(":,")); }

}  // namespace cobaltine::adapters
