#pragma once
// Where a device sits on the USB tree, written as Linux writes it in sysfs: the bus, a dash,
// the port on each hub down to it joined by dots ("1-1.4"). A CH341A carries no serial
// number, so its place is how two of them are told apart. Also its release for people.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobaltine::ch341a {

struct UsbPlace {
    int bus = 0;
    std::vector<int> ports;  // from the root hub down
    bool operator==(const UsbPlace&) const = default;
};

std::string place_text(const UsbPlace& place);
// "1-1.4"; nullopt when the text is not of that form.
std::optional<UsbPlace> place_named(std::string_view text);

// Of the CH341As found, in the order of the device list, the one to open: the first at the
// place asked (the whole place: two behind one hub share the bus and the hub's ports), or
// the first of all when none is asked; nullopt when none is there.
std::optional<std::size_t> pick_place(const std::vector<UsbPlace>& found, const std::optional<UsbPlace>& asked);

// bcdDevice as people read it: 0304h gives "3.04".
std::string release_text(std::uint16_t bcd_device);

}  // namespace cobaltine::ch341a
