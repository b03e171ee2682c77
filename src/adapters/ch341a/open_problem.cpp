#include "adapters/ch341a/open_problem.hpp"

namespace cobaltine::ch341a {

namespace {

std::string at(const UsbPlace& place) { return "the CH341A at USB " + place_text(place); }

}  // namespace

std::string not_found_text(const std::optional<UsbPlace>& asked, const std::vector<UsbPlace>& serial) {
    for (const auto& place : serial) {
        if (!asked || *asked == place) {
            return at(place) +
                   " is in serial mode (USB 1a86:5523): set its jumper to I2C/SPI (programmer) mode and plug it in "
                   "again";
        }
    }
    if (asked) return "no CH341A at USB " + place_text(*asked) + " (USB 1a86:5512)";
    return "no CH341A found (USB 1a86:5512)";
}

std::string permission_text(const UsbPlace& place) {
    return "no permission to open " + at(place) + ": install the udev rule " + udev_rule_file +
           " in /etc/udev/rules.d (the package puts it in /usr/lib/udev/rules.d), run udevadm control --reload "
           "and plug the programmer in again; the rule lets the user at the seat and the group plugdev open it";
}

std::string busy_text(const UsbPlace& place) { return at(place) + " is in use by another program"; }

std::string open_failed_text(const UsbPlace& place, const std::string& cause) {
    return at(place) + " could not be opened: " + cause;
}

}  // namespace cobaltine::ch341a
