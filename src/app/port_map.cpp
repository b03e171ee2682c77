#include "app/port_map.hpp"

#include <cstdlib>
#include <stdexcept>

#include "adapters/registry/adapter_box.hpp"
#include "adapters/registry/adapter_registry.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "services/tty_port_hardware.hpp"
#include "sim/sim_box.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

namespace {

constexpr std::string_view sim_prefix = "sim:";

const std::array<const char*, PortMap::mapped_ports> variable_names{"COBALTINE_COM1", "COBALTINE_COM2"};
const std::array<const char*, PortMap::mapped_ports> default_devices{"/dev/ttyS0", "/dev/ttyS1"};

}  // namespace

// The probe's view of a port whose adapter does not carry CTS and DSR: both count as on.
class PortMap::LinesOn final : public PortHardware {
public:
    explicit LinesOn(PortHardware& inner) : inner_(inner) {}
    bool controller_present() override { return inner_.controller_present(); }
    void set_modem_control(bool dtr, bool rts) override { inner_.set_modem_control(dtr, rts); }
    ModemLines modem_lines() override {
        ModemLines lines = inner_.modem_lines();
        lines.cts = lines.dsr = true;
        return lines;
    }

private:
    PortHardware& inner_;
};

EnvironmentLookup process_environment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

PortMap::PortMap(const EnvironmentLookup& environment, Clock& clock, const TtyOpenerFactory& devices) : clock_(clock) {
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        Route& r = routes_[i];
        r.mapping = mapping_in(environment, static_cast<int>(i) + 1);
        if (r.mapping.empty()) continue;
        const std::string_view mapping = r.mapping;
        try {
            if (mapping.starts_with(sim_prefix)) {
                r.to = SimRoute{std::make_unique<SimBox>(mapping.substr(sim_prefix.size()), clock)};
                continue;
            }
            if (adapters::is_adapter_mapping(mapping)) {
                r.to = BusRoute{std::make_unique<adapter::AdapterBox>(mapping, clock)};
                continue;
            }
            // A path, then its port options.
            LineRoute line;
            const std::size_t comma = mapping.find(',');
            const std::string path(mapping.substr(0, comma));
            if (comma != std::string_view::npos) line.options = parse_port_options(mapping.substr(comma + 1));
            line.tty = devices ? std::make_unique<TtyPortHardware>(devices(path, clock))
                               : std::make_unique<TtyPortHardware>(path, clock);
            if (line.options.assume_lines) line.lines_on = std::make_unique<LinesOn>(*line.tty);
            r.to = std::move(line);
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
    if (auto* sim = std::get_if<SimRoute>(&r->to)) port = sim->box->open(settings);
    if (auto* bus = std::get_if<BusRoute>(&r->to)) port = bus->adapter->open(settings);
    if (auto* line = std::get_if<LineRoute>(&r->to)) port = open_device(*line, settings);
    // With a link open, the other ports' probe descriptors no longer keep a DTR steady
    // that matters: they close, as the probe's looks did before.
    for (Route& other : routes_) {
        if (auto* line = std::get_if<LineRoute>(&other.to); line && &other != r) line->tty->release_probe();
    }
    return port;
}

std::unique_ptr<SerialPort> PortMap::open_device(LineRoute& r, const LinkSettings& settings) {
    LinkSettings taken = settings;
    if (r.options.assume_lines) {
        // Lines that count as on are never waited for.
        taken.cts_timeout = taken.dsr_timeout = std::chrono::milliseconds(0);
    }
    std::unique_ptr<SerialPort> port = r.tty->open(taken);
    if (r.options.boot_wait.count() > 0) {
        clock_.sleep_until(clock_.now() + r.options.boot_wait);
        // What a starting board says is not an answer, nor is the noise of its start (a
        // bootloader at another speed gives framing errors): all of it is dropped.
        try {
            port->take_waiting(clock_.now());
        } catch (const Failure&) {
        }
    }
    return port;
}

PortHardware* PortMap::hardware(int com) {
    Route* r = route(com);
    if (!r) return nullptr;
    if (auto* sim = std::get_if<SimRoute>(&r->to)) return &sim->box->hardware();
    if (auto* bus = std::get_if<BusRoute>(&r->to)) return &bus->adapter->hardware();
    if (auto* line = std::get_if<LineRoute>(&r->to))
        return line->lines_on ? static_cast<PortHardware*>(line->lines_on.get()) : line->tty.get();
    return nullptr;
}

SimBox* PortMap::sim_box(int com) {
    Route* r = route(com);
    auto* sim = r ? std::get_if<SimRoute>(&r->to) : nullptr;
    return sim ? sim->box.get() : nullptr;
}

adapter::AdapterBox* PortMap::adapter(int com) {
    Route* r = route(com);
    auto* bus = r ? std::get_if<BusRoute>(&r->to) : nullptr;
    return bus ? bus->adapter.get() : nullptr;
}

std::uint32_t PortMap::fast_line_rate(int com) const {
    const Route* r = route(com);
    if (!r) return 0;
    if (std::holds_alternative<SimRoute>(r->to)) return default_fast_line_rate;
    if (const auto* line = std::get_if<LineRoute>(&r->to)) return line->options.fast_line_rate;
    return 0;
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
