#pragma once
// The one list of chip types the tests run over: every type of the catalogue, smallest first.
#include "chips/chip_catalogue.hpp"

namespace cobaltine::testing {

inline constexpr const auto& every_chip_type = chips::chip_types;

}  // namespace cobaltine::testing
