#include "app/port_map.hpp"

#include <cstdlib>
#include <stdexcept>

#include "adapter/adapter_box.hpp"
#include "adapter/adapter_mapping.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "services/tty_port_hardware.hpp"
#include "sim/box_options.hpp"
#include "sim/sim_box.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

namespace {

constexpr std::string_view sim_prefix = "sim:";

const std::array<const char*, PortMap::mapped_ports> variable_names{"COBALTINE_COM1", "COBALTINE_COM2"};
const std::array<const char*, PortMap::mapped_ports> default_devices{"/dev/ttyS0", "/dev/ttyS1"};

[[noreturn]] void bad_option(std::string_view option, std::string_view why) {
    throw std::invalid_argument(std::string(option) + ": " + std::string(why));
}

void read_assume_lines(PortOptions& options, const box::OptionItem& item) {
    if (item.value) bad_option(item.name, "takes no value");
    options.assume_lines = true;
}

void read_boot_wait(PortOptions& options, const box::OptionItem& item) {
    const std::string_view value = item.value.value_or(std::string_view{});
    const auto ms = box::parse_box_number(value, static_cast<std::uint32_t>(max_boot_wait.count()));
    if (!item.value || !ms) {
        bad_option(item.name, "expected milliseconds up to " + std::to_string(max_boot_wait.count()) + ", got '" +
                                  std::string(value) + "'");
    }
    options.boot_wait = std::chrono::milliseconds(*ms);
}

void read_fast(PortOptions& options, const box::OptionItem& item) {
    const std::string_view value = item.value.value_or(std::string_view{});
    const auto rate = box::parse_box_number(value, wire::fast_rate_1m);
    if (value == "off") {
        options.fast_line_rate = 0;
    } else if (rate && wire::is_fast_line_rate(*rate)) {
        options.fast_line_rate = *rate;
    } else {
        bad_option(item.name, "expected 250000, 500000, 1000000 or off, got '" + std::string(value) + "'");
    }
}

// The port options: how each is written, its help and how it is read. The parser, the
// program's usage and the manual page's list come from these rows.
struct PortOptionRow {
    std::string_view name;
    std::string_view syntax;
    std::string_view help;
    void (*apply)(PortOptions& options, const box::OptionItem& item);
};

constexpr PortOptionRow port_option_rows[] = {
    {.name = "assume_lines",
     .syntax = "assume_lines",
     .help = "CTS and DSR count as on, whatever the adapter reports",
     .apply = read_assume_lines},
    {.name = "boot_wait",
     .syntax = "boot_wait=MS",
     .help = "after the link opens, send nothing for MS milliseconds (at most\n10000) while the board starts",
     .apply = read_boot_wait},
    {.name = "fast",
     .syntax = "fast=RATE|off",
     .help = "the fast link's line rate: 250000, 500000 or 1000000 (default); off:\nthe plain commands always",
     .apply = read_fast},
};

}  // namespace

PortOptions parse_port_options(std::string_view text) {
    PortOptions options;
    for (const box::OptionItem& item : box::option_items(text)) {
        const PortOptionRow* row = nullptr;
        for (const PortOptionRow& r : port_option_rows)
            if (r.name == item.name) row = &r;
        if (!row) bad_option(item.name.empty() ? item.text : item.name, "unknown port option");
        row->apply(options, item);
    }
    return options;
}

std::string port_options_usage() {
    std::string text;
    for (const PortOptionRow& row : port_option_rows) text += box::option_usage_line(row.syntax, row.help);
    return text;
}

std::vector<std::string_view> port_option_names() {
    std::vector<std::string_view> names;
    for (const PortOptionRow& row : port_option_rows) names.push_back(row.name);
    return names;
}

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
                r.box = std::make_unique<SimBox>(mapping.substr(sim_prefix.size()), clock);
                continue;
            }
            if (adapter::is_adapter_mapping(mapping)) {
                r.adapter = std::make_unique<adapter::AdapterBox>(mapping, clock);
                continue;
            }
            // A path, then its port options.
            const std::size_t comma = mapping.find(',');
            const std::string path(mapping.substr(0, comma));
            if (comma != std::string_view::npos) r.options = parse_port_options(mapping.substr(comma + 1));
            r.tty = devices ? std::make_unique<TtyPortHardware>(devices(path, clock))
                            : std::make_unique<TtyPortHardware>(path, clock);
            if (r.options.assume_lines) r.lines_on = std::make_unique<LinesOn>(*r.tty);
        } catch (const std::invalid_argument& bad) {
            throw std::invalid_argument(std::string(variable_names[i]) + "=" + r.mapping + ": " + bad.what());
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
    if (!r || (!r->box && !r->tty && !r->adapter)) {
        fail(FailureKind::unavailable, failure_text::device_unavailable,
             "COM" + std::to_string(com) + " leads nowhere");
    }
    std::unique_ptr<SerialPort> port = r->box       ? r->box->open(settings)
                                       : r->adapter ? r->adapter->open(settings)
                                                    : open_device(*r, settings);
    // With a link open, the other ports' probe descriptors no longer keep a DTR steady
    // that matters: they close, as the probe's looks did before.
    for (Route& other : routes_) {
        if (&other != r && other.tty) other.tty->release_probe();
    }
    return port;
}

std::unique_ptr<SerialPort> PortMap::open_device(Route& r, const LinkSettings& settings) {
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
    if (r && r->box) return &r->box->hardware();
    if (r && r->adapter) return &r->adapter->hardware();
    if (r && r->lines_on) return r->lines_on.get();
    if (r && r->tty) return r->tty.get();
    return nullptr;
}

SimBox* PortMap::sim_box(int com) {
    Route* r = route(com);
    return r ? r->box.get() : nullptr;
}

adapter::AdapterBox* PortMap::adapter(int com) {
    Route* r = route(com);
    return r ? r->adapter.get() : nullptr;
}

std::uint32_t PortMap::fast_line_rate(int com) const {
    const Route* r = route(com);
    if (!r || (!r->box && !r->tty)) return 0;
    return r->box ? default_fast_line_rate : r->options.fast_line_rate;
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
