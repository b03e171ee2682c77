#include "app/port_map.hpp"

#include <cstdlib>

#include "adapters/registry/adapter_box.hpp"
#include "adapters/registry/adapter_registry.hpp"
#include "services/failure.hpp"

namespace cobaltine {

namespace {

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

PortMap::PortMap(const EnvironmentLookup& environment, Clock& clock, const TtyOpenerFactory& devices) {
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        Route& r = routes_[i];
        r.mapping = mapping_in(environment, static_cast<int>(i) + 1);
        if (r.mapping.empty()) continue;
        try {
            const std::optional<adapters::RegistryLine> line = adapters::line_of_mapping(r.mapping);
            if (!line) continue;
            if (line->row->kind == adapters::PortKind::bus)
                r.to = std::make_unique<adapters::AdapterBox>(r.mapping, clock);
            else r.to = line->row->open_line(r.mapping, clock, devices);
        } catch (const Failure& bad) {
            if (bad.kind() != FailureKind::usage) throw;
            fail_usage(std::string(variable_names[i]) + "=" + r.mapping + ": " + bad.text());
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
    if (!r || std::holds_alternative<std::monostate>(r->to)) {
        fail(FailureKind::unavailable, failure_text::device_unavailable,
             "COM" + std::to_string(com) + " leads nowhere");
    }
    std::unique_ptr<SerialPort> port;
    if (auto* line = std::get_if<std::unique_ptr<adapters::BoxLinePort>>(&r->to)) port = (*line)->open(settings);
    if (auto* bus = std::get_if<std::unique_ptr<adapters::AdapterBox>>(&r->to)) port = (*bus)->open(settings);
    // With a link open, the other ports' probe descriptors no longer keep a DTR steady
    // that matters: they close, as the probe's looks did before.
    for (Route& other : routes_) {
        auto* line = std::get_if<std::unique_ptr<adapters::BoxLinePort>>(&other.to);
        if (line && &other != r) (*line)->release_probe();
    }
    return port;
}

PortHardware* PortMap::hardware(int com) {
    Route* r = route(com);
    if (!r) return nullptr;
    if (auto* line = std::get_if<std::unique_ptr<adapters::BoxLinePort>>(&r->to)) return &(*line)->hardware();
    if (auto* bus = std::get_if<std::unique_ptr<adapters::AdapterBox>>(&r->to)) return &(*bus)->hardware();
    return nullptr;
}

adapters::BoxLinePort* PortMap::box_line(int com) {
    Route* r = route(com);
    auto* line = r ? std::get_if<std::unique_ptr<adapters::BoxLinePort>>(&r->to) : nullptr;
    return line ? line->get() : nullptr;
}

adapters::AdapterBox* PortMap::adapter(int com) {
    Route* r = route(com);
    auto* bus = r ? std::get_if<std::unique_ptr<adapters::AdapterBox>>(&r->to) : nullptr;
    return bus ? bus->get() : nullptr;
}

std::uint32_t PortMap::fast_line_rate(int com) const {
    const Route* r = route(com);
    const auto* line = r ? std::get_if<std::unique_ptr<adapters::BoxLinePort>>(&r->to) : nullptr;
    return line ? (*line)->fast_line_rate() : 0;
}

std::string PortMap::mapping(int com) const {
    const Route* r = route(com);
    return r ? r->mapping : std::string();
}

void note_ports(WorkingState& state, PortMap& ports) {
    for (int com = 1; com <= PortMap::mapped_ports; ++com) {
        const auto index = static_cast<std::size_t>(com - 1);
        state.fast_line_rates[index] = ports.fast_line_rate(com);
        state.direct_adapters[index] = ports.adapter(com) != nullptr;
    }
}

}  // namespace cobaltine
