#pragma once
// Where COM1 and COM2 lead: COBALTINE_COM1 / COBALTINE_COM2 name a device path (defaults
// /dev/ttyS0 and /dev/ttyS1), "sim:OPTIONS" for the built-in box on the session's clock, or
// "none" (or nothing) for a port with no hardware at all. COM3 and COM4 never have any. The
// registry says which kind of port a mapping is, and the kind's row opens it.
//
// A device path may be followed by port options (adapters/serial_line/serial_line_adapter.hpp),
// for boards on a USB serial bridge: COBALTINE_COM1=/dev/ttyUSB0,assume_lines,boot_wait=2000
//
// A port may lead to a direct adapter instead of a box (adapters/registry/adapter_registry.hpp):
// "i2c:/dev/i2c-N[,pins=P]" or "ch341a[:BUS-PORT][,pins=P][,speed=KHZ]". The box then lives in
// the program, and the fast link is never offered there.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "adapters/row/box_line_port.hpp"
#include "app/fast_link_offer.hpp"
#include "app/working_state.hpp"
#include "services/clock.hpp"
#include "services/serial_port.hpp"
#include "services/tty_opener.hpp"

namespace cobaltine {

namespace adapters {
class AdapterBox;
}

// Looks a variable up: its value, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The process's own environment.
EnvironmentLookup process_environment();

class PortMap final : public PortProvider {
public:
    static constexpr int mapped_ports = 2;

    // A bad sim: or port option throws a usage Failure naming the port and the option.
    PortMap(const EnvironmentLookup& environment, Clock& clock, const TtyOpenerFactory& devices = {});
    // Where COM1 or COM2 leads by that environment, without building anything: "sim:...",
    // a path (with its port options), or empty for none.
    static std::string mapping_in(const EnvironmentLookup& environment, int com);
    ~PortMap() override;
    PortMap(const PortMap&) = delete;
    PortMap& operator=(const PortMap&) = delete;

    std::unique_ptr<SerialPort> open(int com, const LinkSettings& settings) override;
    PortHardware* hardware(int com) override;

    // The box line behind a port (a device path, the built-in box), nullptr when the port
    // leads elsewhere.
    adapters::BoxLinePort* box_line(int com);
    // The direct adapter behind a port, nullptr when the port leads elsewhere.
    adapters::AdapterBox* adapter(int com);
    // The fast link's line rate on the port (0: off, no port or a direct adapter).
    std::uint32_t fast_line_rate(int com) const;
    // What the port is mapped to, as given ("sim:..." or a path with its options; empty for none).
    std::string mapping(int com) const;

private:
    struct Route {
        std::string mapping;
        // Nowhere, a box at the end of a serial line, or a bus adapter.
        std::variant<std::monostate, std::unique_ptr<adapters::BoxLinePort>, std::unique_ptr<adapters::AdapterBox>> to;
    };
    Route* route(int com);
    const Route* route(int com) const;

    std::array<Route, mapped_ports> routes_;
};

// What the session keeps of each port from the map: its fast line rate, whether it is a
// direct adapter.
void note_ports(WorkingState& state, PortMap& ports);

}  // namespace cobaltine
