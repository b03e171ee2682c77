// The direct adapters' mappings ("i2c:PLACE,OPTIONS", "ch341a[:BUS-PORT],OPTIONS" and the
// "model" place with its chip options) on any text: a refusal is a usage Failure naming a
// part of the text; an accepted mapping names a bus adapter of the registry, a place that
// adapter can have (a USB place with a bus and ports 1 to 255, written back as it was given),
// pins 0 to 7, a speed only where the adapter has one, and the model's options only on the model.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "adapters/ch341a/bus_speed.hpp"
#include "adapters/ch341a/usb_place.hpp"
#include "adapters/registry/adapter_registry.hpp"
#include "fuzz_check.hpp"
#include "services/failure.hpp"
#include "sim/box_options.hpp"

namespace {

using namespace cobaltine;

void check_usb_place(const std::string& text) {
    const auto place = ch341a::place_named(text);
    if (!place) return;
    FUZZ_CHECK(place->bus >= 1 && place->bus <= 255 && !place->ports.empty());
    for (const int port : place->ports) FUZZ_CHECK(port >= 1 && port <= 255);
    FUZZ_CHECK(ch341a::place_text(*place) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_usb_place(text);
    adapters::AdapterMapping mapping;
    try {
        mapping = adapters::parse_adapter_mapping(text);
    } catch (const Failure& refusal) {
        FUZZ_CHECK(refusal.kind() == FailureKind::usage);
        const std::string& message = refusal.text();
        const std::size_t colon = message.find(": ");
        // A NUL in a name cuts the message short (no environment text can hold one).
        FUZZ_CHECK(colon != std::string::npos || text.find('\0') != std::string::npos);
        FUZZ_CHECK(text.find(message.substr(0, colon)) != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(adapters::is_adapter_mapping(text));
    const auto line = adapters::bus_adapter(mapping.prefix);
    FUZZ_CHECK(line.has_value() && text.starts_with(mapping.prefix));
    const adapters::AdapterRow& row = *line->row;
    FUZZ_CHECK(!mapping.place.empty() || !row.place_required);
    if (!mapping.place.empty() && !mapping.is_model()) FUZZ_CHECK(row.place_ok(mapping.place));
    if (mapping.prefix == "ch341a" && !mapping.place.empty() && !mapping.is_model()) check_usb_place(mapping.place);
    FUZZ_CHECK(adapters::pins_of(mapping) <= 7);
    // Every option given is one of the adapter's rows (or, on the model, the model's).
    bool takes_speed = false;
    for (const adapters::OptionRow& option : row.options) takes_speed = takes_speed || option.name == "speed";
    if (mapping.options.given("speed")) {
        FUZZ_CHECK(takes_speed);
        const auto speed = static_cast<ch341a::BusSpeed>(mapping.options.value_or("speed", 0));
        FUZZ_CHECK(ch341a::speed_named(std::to_string(ch341a::khz(speed))) == speed);
    }
    if (mapping.is_model()) {
        sim::parse_box_options(mapping.chip_options);  // the chip's options were checked: they parse
        if (mapping.options.given("unplug_after")) FUZZ_CHECK(mapping.options.value_or("unplug_after", 0) <= 1000000);
    } else {
        FUZZ_CHECK(mapping.chip_options.empty() && !mapping.options.given("smbus") &&
                   !mapping.options.given("unplug_after"));
    }
    return 0;
}
