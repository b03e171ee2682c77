#include "adapters/ch341a/ch341a_adapter.hpp"

#include "adapters/ch341a/libusb_ch341a.hpp"
#include "adapters/ch341a/usb_place.hpp"

namespace cobaltine::adapters {

namespace {

std::optional<std::uint32_t> read_speed(std::optional<std::string_view> value) {
    const auto speed = ch341a::speed_named(value.value_or(std::string_view{}));
    if (!speed) return std::nullopt;
    return static_cast<std::uint32_t>(*speed);
}

constexpr OptionRow options[] = {
    pins_option,
    {.name = "speed",
     .syntax = "speed=KHZ",
     .help = "the CH341A's I2C clock: 20, 100, 400 (default) or 750",
     .read = read_speed,
     .problem = "expected 20, 100, 400 or 750 kHz"},
};

bool place_ok(std::string_view place) { return ch341a::place_named(place).has_value(); }

std::vector<AdapterFinding> list() {
    std::vector<AdapterFinding> found;
    for (const ch341a::Ch341aListing& listing : ch341a::list_ch341a()) {
        AdapterFinding finding{"ch341a:" + ch341a::place_text(listing.place),
                               "CH341A " + ch341a::release_text(listing.bcd_device),
                               {},
                               false,
                               false,
                               {}};
        if (listing.serial_mode) finding.detail = "in serial mode (1a86:5523): move the mode jumper to I2C/SPI";
        found.push_back(finding);
    }
    return found;
}

OpenedBus open(const AdapterMapping& mapping, Clock&) {
    std::optional<ch341a::UsbPlace> place;
    if (!mapping.place.empty()) place = ch341a::place_named(mapping.place);
    return ch341a::open_ch341a(place, ch341a_speed_of(mapping));
}

}  // namespace

ch341a::BusSpeed ch341a_speed_of(const AdapterMapping& mapping) {
    return static_cast<ch341a::BusSpeed>(
        mapping.options.value_or("speed", static_cast<std::uint32_t>(ch341a::default_speed)));
}

const AdapterRow ch341a_adapter{.prefix = "ch341a",
                                .name = "a CH341A on USB",
                                .kind = PortKind::bus,
                                .usage = "ch341a[:BUS-PORT]",
                                .place_required = false,
                                .place_ok = place_ok,
                                .options = options,
                                .list = list,
                                .open = open};

}  // namespace cobaltine::adapters
