#include "app/port_map.hpp"

#include <cstdlib>
#include <stdexcept>

#include "box/sim_box.hpp"
#include "services/failure.hpp"
#include "services/tty_serial_port.hpp"

namespace cobaltine {

namespace {

constexpr std::string_view sim_prefix = "sim:";

const std::array<const char*, PortMap::mapped_ports> variable_names{"COBALTINE_COM1", "COBALTINE_COM2"};
const std::array<const char*, PortMap::mapped_ports> default_devices{"/dev/ttyS0", "/dev/ttyS1"};

}  // namespace

EnvironmentLookup process_environment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

PortMap::PortMap(const EnvironmentLookup& environment, Clock& clock) {
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        Route& r = routes_[i];
        r.mapping = mapping_in(environment, static_cast<int>(i) + 1);
        if (r.mapping.empty()) continue;
        if (std::string_view(r.mapping).starts_with(sim_prefix)) {
            try {
                r.box = std::make_unique<SimBox>(std::string_view(r.mapping).substr(sim_prefix.size()), clock);
            } catch (const std::invalid_argument& bad) {
                throw std::invalid_argument(std::string(variable_names[i]) + "=" + r.mapping + ": " + bad.what());
            }
        } else {
            r.tty = std::make_unique<TtyPortHardware>(r.mapping, clock);
        }
    }
}

std::string PortMap::mapping_in(const EnvironmentLookup& environment, int com) {
    if (com < 1 || com > mapped_ports) return {};
    const auto i = static_cast<std::size_t>(com - 1);
    const std::optional<std::string> value = environment(variable_names[i]);
    std::string mapping = value ? *value : default_devices[i];
    if (mapping == "none") mapping.clear();
    return mapping;
}

PortMap::~PortMap() = default;

PortMap::Route* PortMap::route(int com) {
    if (com < 1 || com > mapped_ports) return nullptr;
    return &routes_[static_cast<std::size_t>(com - 1)];
}

const PortMap::Route* PortMap::route(int com) const {
    if (com < 1 || com > mapped_ports) return nullptr;
    return &routes_[static_cast<std::size_t>(com - 1)];
}

std::unique_ptr<SerialPort> PortMap::open(int com, const LinkSettings& settings) {
    Route* r = route(com);
    if (r && r->box) return r->box->open(settings);
    if (r && r->tty) return r->tty->open(settings);
    fail(failure_text::device_unavailable, "COM" + std::to_string(com) + " leads nowhere");
}

PortHardware* PortMap::hardware(int com) {
    Route* r = route(com);
    if (r && r->box) return &r->box->hardware();
    if (r && r->tty) return r->tty.get();
    return nullptr;
}

SimBox* PortMap::sim_box(int com) {
    Route* r = route(com);
    return r ? r->box.get() : nullptr;
}

std::string PortMap::mapping(int com) const {
    const Route* r = route(com);
    return r ? r->mapping : std::string();
}

}  // namespace cobaltine
