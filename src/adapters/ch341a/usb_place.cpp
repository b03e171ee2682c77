#include "adapters/ch341a/usb_place.hpp"

#include <charconv>
#include <cstdio>

namespace cobaltine::ch341a {

namespace {

// A decimal number 1 to 255 (buses and ports count from 1), all of the text. Digits only:
// from_chars would take a minus sign.
std::optional<int> number_of(std::string_view text) {
    if (text.empty() || text.front() < '1' || text.front() > '9') return std::nullopt;
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || ptr != end || value > 255) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string place_text(const UsbPlace& place) {
    std::string text = std::to_string(place.bus);
    char separator = '-';
    for (const int port : place.ports) {
        text += separator;
        text += std::to_string(port);
        separator = '.';
    }
    return text;
}

std::optional<UsbPlace> place_named(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto bus = number_of(text.substr(0, dash));
    if (!bus) return std::nullopt;
    UsbPlace place{*bus, {}};
    std::string_view rest = text.substr(dash + 1);
    while (true) {
        const auto dot = rest.find('.');
        const auto port = number_of(rest.substr(0, dot));
        if (!port) return std::nullopt;
        place.ports.push_back(*port);
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    return place;
}

std::string release_text(std::uint16_t bcd_device) {
    char text[8];
    std::snprintf(text, sizeof text, "%X.%02X", static_cast<unsigned>(bcd_device >> 8),
                  static_cast<unsigned>(bcd_device & 0xFF));
    return text;
}

std::optional<std::size_t> pick_place(const std::vector<UsbPlace>& found, const std::optional<UsbPlace>& asked) {
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!asked || *asked == found[i]) return i;
    return std::nullopt;
}

}  // namespace cobaltine::ch341a
