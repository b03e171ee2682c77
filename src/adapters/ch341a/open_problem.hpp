#pragma once
// What people are told when a CH341A cannot be opened, and what to do about it.
#include <optional>
#include <string>
#include <vector>

#include "adapters/ch341a/usb_place.hpp"

namespace cobaltine::ch341a {

// The file of the udev rule that lets people at the seat, and the group plugdev, open it.
inline constexpr const char* udev_rule_file = "60-cobaltine-ch341a.rules";

// No 1a86:5512 (at the place asked for); serial: the places of CH341As in serial mode.
std::string not_found_text(const std::optional<UsbPlace>& asked, const std::vector<UsbPlace>& serial);
std::string permission_text(const UsbPlace& place);
std::string busy_text(const UsbPlace& place);
std::string open_failed_text(const UsbPlace& place, const std::string& cause);

}  // namespace cobaltine::ch341a
