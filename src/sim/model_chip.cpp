#include "sim/model_chip.hpp"

namespace cobaltine::adapter {

ModelChip::ModelChip(std::string_view chip_options) : socket_(box::parse_box_options(chip_options), std::nullopt) {}

}  // namespace cobaltine::adapter
