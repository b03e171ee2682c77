#include <cerrno>

#include "services/tty_serial_port.hpp"

namespace cobaltine {

std::unique_ptr<SerialPort> TtyPortHardware::open(const LinkSettings& settings) {
    auto port = TtySerialPort::open(path_, settings, clock_);
    link_ = port->device();
    return port;
}

std::shared_ptr<TtyDevice> TtyPortHardware::open_link() const {
    auto device = link_.lock();
    return device && device->is_open() ? device : nullptr;
}

bool TtyPortHardware::controller_present() {
    if (open_link()) return true;
    int error = 0;
    const auto device = TtyDevice::try_open(path_, error);
    // A port that another program holds exclusively is there all the same.
    return device != nullptr || error == EBUSY;
}

// Without the link, the brief open does what it can: the driver itself raises DTR and RTS
// on opening and may drop them again on the last close.
void TtyPortHardware::set_modem_control(bool dtr, bool rts) {
    if (const auto link = open_link()) {
        link->set_modem_control(dtr, rts);
        return;
    }
    int error = 0;
    if (const auto device = TtyDevice::try_open(path_, error)) device->set_modem_control(dtr, rts);
}

ModemLines TtyPortHardware::modem_lines() {
    if (const auto link = open_link()) return link->modem_lines();
    int error = 0;
    const auto device = TtyDevice::try_open(path_, error);
    return device ? device->modem_lines() : ModemLines{};
}

}  // namespace cobaltine
