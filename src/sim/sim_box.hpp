#pragma once
// The built-in box behind a COM port ("sim:OPTIONS"): the box engine run on the session's
// clock, so that on the virtual clock every answer arrives at its right virtual time.
#include <memory>
#include <string>
#include <string_view>

#include "services/clock.hpp"
#include "services/serial_port.hpp"

namespace cobaltine {
struct LinkSettings;
}

namespace cobaltine::sim {

class SimBox {
public:
    // options: the comma-separated box options. A bad option throws a usage Failure
    // whose message names the option.
    SimBox(std::string_view options, Clock& clock);
    ~SimBox();
    SimBox(const SimBox&) = delete;
    SimBox& operator=(const SimBox&) = delete;

    // Opening waits for DSR under the settings' open time-out: with lines=off the clock
    // sleeps that long and the open fails ("Device timeout"). With absent there is no
    // controller, so the port does not exist ("Device unavailable", at once). A second
    // open takes the line over: the earlier port hears no more answers.
    std::unique_ptr<SerialPort> open(const LinkSettings& settings);
    // The controller and modem lines the probe sees (absent: no controller; lines=off).
    PortHardware& hardware();

    // The log lines so far, in the fixed log format (also written to log=PATH when given).
    std::string log_text() const;
    // The chip's current contents (also kept in image=PATH when given).
    std::string chip_contents() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cobaltine::sim
