#pragma once
// The CH341A through libusb-1.0: found by its IDs (the first, or the one at a place on the
// USB tree), its interface taken from a kernel driver that holds it and given back when the
// bus is closed.
#include <memory>
#include <optional>
#include <string>

#include "ch341a/bus_speed.hpp"
#include "ch341a/ch341a_bus.hpp"
#include "ch341a/usb_place.hpp"

namespace cobaltine::ch341a {

struct Ch341aOpening {
    std::unique_ptr<Ch341aBus> bus;  // null when it could not be opened
    std::string problem;             // then, why, and what to do
};

Ch341aOpening open_ch341a(const std::optional<UsbPlace>& place, BusSpeed speed = default_speed);

}  // namespace cobaltine::ch341a
