#include "adapters/ch341a/bus_speed.hpp"

#include <array>
#include <string>

#include "adapters/ch341a/ch341a_protocol.hpp"

namespace cobaltine::ch341a {

namespace {

constexpr std::array<int, 4> clocks_khz{20, 100, 400, 750};  // indexed by the speed bits

}  // namespace

std::optional<BusSpeed> speed_named(std::string_view text) {
    for (std::size_t bits = 0; bits < clocks_khz.size(); ++bits) {
        if (text == std::to_string(clocks_khz[bits])) return static_cast<BusSpeed>(bits);
    }
    return std::nullopt;
}

int khz(BusSpeed speed) { return clocks_khz.at(speed_bits(speed)); }

std::uint8_t speed_bits(BusSpeed speed) { return static_cast<std::uint8_t>(speed); }

BusSpeed speed_of_bits(std::uint8_t bits) { return static_cast<BusSpeed>(bits & stm_speed_mask); }

Duration bit_time(BusSpeed speed) { return Duration(1'000'000 / khz(speed)); }

}  // namespace cobaltine::ch341a
