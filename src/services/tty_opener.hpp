#pragma once
// The way from a tty's path into the system, as the probe's view of the port uses it: a
// descriptor of the device for a look at its modem lines, and the programmer link. A test
// stands in here for a driver and the board behind it.
#include <functional>
#include <memory>
#include <string>

#include "services/clock.hpp"
#include "services/serial_port.hpp"

namespace cobaltine {

struct LinkSettings;

// One open descriptor's view of the modem lines. Closing the last descriptor of a device
// is where a driver with hang-up on close drops DTR.
class TtyLines {
public:
    virtual ~TtyLines() = default;
    virtual ModemLines modem_lines() = 0;
    virtual void set_modem_control(bool dtr, bool rts) = 0;
    // False once the device has gone (unplugged, hung up): it must be opened afresh.
    virtual bool usable() = 0;
};

class TtyOpener {
public:
    virtual ~TtyOpener() = default;
    // nullptr when the device cannot be opened; error then holds errno (EBUSY: held
    // exclusively by another program, ENOTTY: not a tty).
    virtual std::unique_ptr<TtyLines> open_lines(int& error) = 0;
    // The programmer link, as TtySerialPort::open sets it up.
    virtual std::unique_ptr<SerialPort> open_link(const LinkSettings& settings) = 0;
    // The lines of the link while it is open, through its own descriptor; nullptr otherwise.
    virtual std::unique_ptr<TtyLines> link_lines() = 0;
};

// The system's own devices.
std::unique_ptr<TtyOpener> system_tty_opener(std::string path, Clock& clock);

// How the devices behind paths are reached: the system's own unless a test says otherwise
// (an empty factory).
using TtyOpenerFactory = std::function<std::unique_ptr<TtyOpener>(const std::string& path, Clock& clock)>;

}  // namespace cobaltine
