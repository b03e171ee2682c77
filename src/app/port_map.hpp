#pragma once
// Where COM1 and COM2 lead: COBALTINE_COM1 / COBALTINE_COM2 name a device path (defaults
// /dev/ttyS0 and /dev/ttyS1), "sim:OPTIONS" for the built-in box on the session's clock, or
// "none" (or nothing) for a port with no hardware at all. COM3 and COM4 never have any.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/clock.hpp"
#include "services/serial_port.hpp"

namespace cobaltine {

class SimBox;
class TtyPortHardware;

// Looks a variable up: its value, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The process's own environment.
EnvironmentLookup process_environment();

class PortMap final : public PortProvider {
public:
    static constexpr int mapped_ports = 2;

    // A bad sim: option throws std::invalid_argument naming the port and the option.
    PortMap(const EnvironmentLookup& environment, Clock& clock);
    // Where COM1 or COM2 leads by that environment, without building anything: "sim:...",
    // a path, or empty for none.
    static std::string mapping_in(const EnvironmentLookup& environment, int com);
    ~PortMap() override;
    PortMap(const PortMap&) = delete;
    PortMap& operator=(const PortMap&) = delete;

    std::unique_ptr<SerialPort> open(int com, const LinkSettings& settings) override;
    PortHardware* hardware(int com) override;

    // The built-in box behind a port, nullptr when the port leads elsewhere.
    SimBox* sim_box(int com);
    // What the port is mapped to, as given ("sim:..." or a path; empty for none).
    std::string mapping(int com) const;

private:
    struct Route {
        std::string mapping;
        std::unique_ptr<SimBox> box;
        std::unique_ptr<TtyPortHardware> tty;
    };
    Route* route(int com);
    const Route* route(int com) const;

    std::array<Route, mapped_ports> routes_;
};

}  // namespace cobaltine
