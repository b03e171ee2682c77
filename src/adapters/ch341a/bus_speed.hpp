#pragma once
// The four I2C clocks the CH341A offers, as its SET sub-command's two speed bits choose them.
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/clock.hpp"

namespace cobaltine::ch341a {

enum class BusSpeed : std::uint8_t { khz20 = 0, khz100 = 1, khz400 = 2, khz750 = 3 };

inline constexpr BusSpeed default_speed = BusSpeed::khz400;

// "20", "100", "400" or "750"; nullopt for anything else.
std::optional<BusSpeed> speed_named(std::string_view khz);
int khz(BusSpeed speed);
std::uint8_t speed_bits(BusSpeed speed);
BusSpeed speed_of_bits(std::uint8_t bits);  // the low two bits count
Duration bit_time(BusSpeed speed);          // one SCL period

}  // namespace cobaltine::ch341a
