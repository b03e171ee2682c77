#include "adapters/linux_i2c/linux_i2c_adapter.hpp"

#include "adapters/linux_i2c/adapter_survey.hpp"
#include "adapters/linux_i2c/linux_i2c_bus.hpp"

namespace cobaltine::adapters {

namespace {

constexpr OptionRow options[] = {pins_option};

bool place_ok(std::string_view place) { return place.starts_with('/'); }

std::vector<AdapterFinding> list() {
    std::vector<AdapterFinding> found;
    for (const linux_i2c::AdapterListing& listing : linux_i2c::survey_adapters()) {
        found.push_back({"i2c:" + listing.path, listing.name + (listing.smbus_only ? " (SMBus only)" : ""),
                         listing.error, listing.smbus_only, listing.error.empty(), listing.answering});
    }
    return found;
}

OpenedBus open(const AdapterMapping& mapping, Clock&) { return linux_i2c::LinuxI2cBus::open(mapping.place); }

}  // namespace

const AdapterRow linux_i2c_adapter{.prefix = "i2c",
                                   .name = "a Linux I2C adapter (i2c-dev)",
                                   .kind = PortKind::bus,
                                   .usage = "i2c:/dev/i2c-N",
                                   .place_required = true,
                                   .place_ok = place_ok,
                                   .options = options,
                                   .list = list,
                                   .open = open};

}  // namespace cobaltine::adapters
