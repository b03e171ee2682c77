#pragma once
// Where COM1 and COM2 lead: COBALTINE_COM1 / COBALTINE_COM2 name a device path (defaults
// /dev/ttyS0 and /dev/ttyS1), "sim:OPTIONS" for the built-in box on the session's clock, or
// "none" (or nothing) for a port with no hardware at all. COM3 and COM4 never have any.
//
// A device path may be followed by port options, comma-separated, for boards on a USB
// serial bridge (an Arduino Uno or Nano), which raise no DSR and reset when DTR rises:
//   assume_lines     CTS and DSR count as on, whatever the adapter reports: the probe sees
//                    the box, and the link neither waits for them nor watches them
//   boot_wait=MS     after the link has opened, nothing is sent for MS milliseconds (at
//                    most 10000), while the board that the open reset starts; what it
//                    sends meanwhile is dropped
//   fast=RATE|off    the line rate of the fast link with a box that speaks it: 250000,
//                    500000 or 1000000 (the default); off: always the plain commands
// For example: COBALTINE_COM1=/dev/ttyUSB0,assume_lines,boot_wait=2000
//
// A port may lead to a direct adapter instead of a box (adapter/adapter_mapping.hpp):
// "i2c:/dev/i2c-N[,pins=P]" or "ch341a[:BUS-PORT][,pins=P][,speed=KHZ]". The box then lives in
// the program, and the fast link is never offered there.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/fast_link_offer.hpp"
#include "app/working_state.hpp"
#include "services/clock.hpp"
#include "services/serial_port.hpp"
#include "services/tty_opener.hpp"

namespace cobaltine {

class SimBox;
class TtyPortHardware;
namespace adapter {
class AdapterBox;
}

// Looks a variable up: its value, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The process's own environment.
EnvironmentLookup process_environment();

// How the devices behind paths are reached: the system's own unless a test says otherwise.
using TtyOpenerFactory = std::function<std::unique_ptr<TtyOpener>(const std::string& path, Clock& clock)>;

struct PortOptions {
    bool assume_lines = false;
    std::chrono::milliseconds boot_wait{0};
    std::uint32_t fast_line_rate = default_fast_line_rate;  // 0: off
};
inline constexpr std::chrono::milliseconds max_boot_wait{10000};

// "assume_lines,boot_wait=2000"; a bad option throws std::invalid_argument naming it.
PortOptions parse_port_options(std::string_view text);
// One usage line for each port option, and their names, from the options' table.
std::string port_options_usage();
std::vector<std::string_view> port_option_names();

class PortMap final : public PortProvider {
public:
    static constexpr int mapped_ports = 2;

    // A bad sim: or port option throws std::invalid_argument naming the port and the option.
    PortMap(const EnvironmentLookup& environment, Clock& clock, const TtyOpenerFactory& devices = {});
    // Where COM1 or COM2 leads by that environment, without building anything: "sim:...",
    // a path (with its port options), or empty for none.
    static std::string mapping_in(const EnvironmentLookup& environment, int com);
    ~PortMap() override;
    PortMap(const PortMap&) = delete;
    PortMap& operator=(const PortMap&) = delete;

    std::unique_ptr<SerialPort> open(int com, const LinkSettings& settings) override;
    PortHardware* hardware(int com) override;

    // The built-in box behind a port, nullptr when the port leads elsewhere.
    SimBox* sim_box(int com);
    // The direct adapter behind a port, nullptr when the port leads elsewhere.
    adapter::AdapterBox* adapter(int com);
    // The fast link's line rate on the port (0: off or no port); the built-in box takes the
    // default.
    std::uint32_t fast_line_rate(int com) const;
    // What the port is mapped to, as given ("sim:..." or a path with its options; empty for none).
    std::string mapping(int com) const;

private:
    class LinesOn;
    struct Route {
        std::string mapping;
        std::unique_ptr<SimBox> box;
        std::unique_ptr<adapter::AdapterBox> adapter;
        std::unique_ptr<TtyPortHardware> tty;
        PortOptions options;
        std::unique_ptr<LinesOn> lines_on;  // the probe's view with assume_lines
    };
    Route* route(int com);
    const Route* route(int com) const;
    std::unique_ptr<SerialPort> open_device(Route& r, const LinkSettings& settings);

    Clock& clock_;
    std::array<Route, mapped_ports> routes_;
};

// What the session keeps of each port from the map: its fast line rate, whether it is a
// direct adapter.
void note_ports(WorkingState& state, PortMap& ports);

}  // namespace cobaltine
