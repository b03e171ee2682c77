#pragma once
// A port with a box at the end of its serial line, as the port map holds it: the link opened
// by the line's own ways, the lines the probe looks at, and the fast link's rate there. Each
// box-line adapter (a device path, the built-in box) opens one from its mapping.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/clock.hpp"
#include "services/serial_port.hpp"
#include "services/tty_opener.hpp"

namespace cobaltine {
struct LinkSettings;
}

namespace cobaltine::adapters {

class BoxLinePort {
public:
    virtual ~BoxLinePort() = default;
    // The programmer link; a failure to open throws as the serial port does.
    virtual std::unique_ptr<SerialPort> open(const LinkSettings& settings) = 0;
    // The controller and modem lines as the probe sees them.
    virtual PortHardware& hardware() = 0;
    // A link is open on another port: a descriptor kept for the probe's looks may close.
    virtual void release_probe() {}
    // The fast link's line rate here; 0: off.
    virtual std::uint32_t fast_line_rate() const = 0;
    // What the box has logged, where the box lives in the program; empty elsewhere.
    virtual std::string log_text() const { return {}; }
};

// A box-line adapter's open: the whole mapping as given ("sim:chip=24c16",
// "/dev/ttyUSB0,assume_lines"), the clock of its waits, and the way to the devices behind
// paths. A bad option throws a usage Failure naming it.
using OpenBoxLine = std::unique_ptr<BoxLinePort> (*)(std::string_view mapping, Clock& clock,
                                                     const TtyOpenerFactory& devices);

}  // namespace cobaltine::adapters
