#pragma once
// A direct adapter as a port: the box lives in the program. Its serial port (adapter_port.hpp)
// answers the box's plain commands over the adapter's bus, so whatever speaks them works
// unchanged; the device passes reach the bus in runs instead (the chip transports). The
// hardware check is the adapter answering: the probe sees a controller with CTS and DSR on
// exactly when the adapter opened. It is opened at the first look and kept while the port
// map lives.
#include <memory>
#include <string>
#include <string_view>

#include "adapters/row/adapter_mapping.hpp"
#include "adapters/row/adapter_row.hpp"
#include "i2c/eeprom_on_bus.hpp"
#include "i2c/i2c_bus.hpp"
#include "services/clock.hpp"
#include "services/serial_port.hpp"

namespace cobaltine {
struct LinkSettings;
}

namespace cobaltine::adapters {

class AdapterBox {
public:
    // A bad mapping throws a usage Failure naming the option.
    AdapterBox(std::string_view mapping, Clock& clock);
    ~AdapterBox();
    AdapterBox(const AdapterBox&) = delete;
    AdapterBox& operator=(const AdapterBox&) = delete;

    // "Device unavailable", with the adapter's own reason, when it cannot be opened; the
    // Failure of a port in use when another program holds it.
    std::unique_ptr<SerialPort> open(const LinkSettings& settings);
    PortHardware& hardware();

    i2c::Bus* bus();  // opened at the first call; null when it cannot be
    // Throws the failure of a lost line for the outcome of a run that did not get through, and
    // for every exchange after one: an adapter that went away stays away.
    void check(i2c::Status outcome);
    bool lost() const { return lost_; }
    const std::string& problem() const { return opened_.problem; }
    const adapters::AdapterMapping& mapping() const { return mapping_; }
    std::uint8_t pins() const { return adapters::pins_of(mapping_); }
    Clock& clock() { return clock_; }

private:
    class Hardware;
    adapters::AdapterMapping mapping_;
    Clock& clock_;
    bool tried_ = false;
    bool lost_ = false;
    adapters::OpenedBus opened_;
    std::unique_ptr<Hardware> hardware_;
};

}  // namespace cobaltine::adapters
