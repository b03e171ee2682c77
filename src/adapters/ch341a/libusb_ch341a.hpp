#pragma once
// The CH341A through libusb-1.0 (one context for the process): found by its IDs (the first,
// or the one at a place on the USB tree), its interface taken from a kernel driver that holds
// it and given back when the bus is closed, both by libusb itself.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/ch341a/bus_speed.hpp"
#include "adapters/ch341a/ch341a_bus.hpp"
#include "adapters/ch341a/usb_place.hpp"

namespace cobaltine::ch341a {

i2c::Opened<Ch341aBus> open_ch341a(const std::optional<UsbPlace>& place, BusSpeed speed = default_speed);

// Every CH341A on the USB tree, from the device list alone (none is opened).
struct Ch341aListing {
    UsbPlace place;
    std::uint16_t bcd_device = 0;
    bool serial_mode = false;  // 1a86:5523: the mode jumper is in serial mode
};
std::vector<Ch341aListing> list_ch341a();

}  // namespace cobaltine::ch341a
