#pragma once
// The direct adapters the port mappings name: one row each, its mapping prefix and how its bus
// is opened. A new adapter is its i2c::Bus class and one row here.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "adapter/adapter_mapping.hpp"
#include "i2c/i2c_bus.hpp"
#include "services/clock.hpp"

namespace cobaltine::adapter {

struct OpenedBus {
    std::unique_ptr<i2c::Bus> bus;  // null when it could not be opened
    std::string problem;            // then, why, for people
    bool in_use = false;            // another program holds it
};

// A model place's bus, or the model's image in use by another run.
template <class ModelBus>
OpenedBus open_model(std::unique_ptr<ModelBus> bus) {
    if (const auto& path = bus->model().image_in_use()) return {nullptr, *path + ": in use by another program", true};
    return {std::move(bus), {}};
}

struct AdapterRow {
    std::string_view prefix;  // "i2c": mappings "i2c:PLACE[,OPTIONS]"
    bool place_required;      // "i2c" needs its device; "ch341a" alone takes the first found
    bool takes_speed;
    // Whether a place is written as this adapter's places are ("model" always is).
    bool (*place_ok)(std::string_view place);
    // The clock runs the model's bus time and the acknowledge polls.
    OpenedBus (*open)(const AdapterMapping& mapping, Clock& clock);
};

std::span<const AdapterRow> adapter_rows();
const AdapterRow* adapter_row(std::string_view prefix);

// The openers of the rows, and how their places are written.
bool linux_i2c_place_ok(std::string_view place);
bool ch341a_place_ok(std::string_view place);
OpenedBus open_linux_i2c_adapter(const AdapterMapping& mapping, Clock& clock);
OpenedBus open_ch341a_adapter(const AdapterMapping& mapping, Clock& clock);

}  // namespace cobaltine::adapter
