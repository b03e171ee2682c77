#pragma once
// A port mapped to an adapter of the registry: "PREFIX[:PLACE][,OPTIONS]", read by the
// adapter's row: "i2c:/dev/i2c-1,pins=2", "ch341a,speed=100".
// The place "model" puts the chip model in process behind the adapter's own code, for trying
// the program out and for tests: "i2c:model,chip=24c16,image=chip.bin". It takes the model's
// options besides the adapter's; what neither takes is the chip model's (in the built-in box's
// syntax), checked by the model.
#include <string>
#include <string_view>

#include "adapters/row/option_row.hpp"

namespace cobaltine::adapters {

inline constexpr std::string_view model_place = "model";

struct AdapterMapping {
    std::string prefix;  // "i2c", "ch341a": the row of the registry
    std::string place;   // "/dev/i2c-1", "1-1.4", "" (the first one found) or "model"
    OptionValues options;
    std::string chip_options;  // the model's chip, in the built-in box's syntax

    bool is_model() const { return place == model_place; }
};

// "i2c:/dev/i2c-1,pins=2" -> "i2c"; "ch341a,speed=100" -> "ch341a".
std::string_view prefix_of(std::string_view mapping);

}  // namespace cobaltine::adapters
