#include "services/tty_opener.hpp"

#include <poll.h>
#include <sys/file.h>

#include <cerrno>

#include "services/port_lock_file.hpp"
#include "services/tty_serial_port.hpp"

namespace cobaltine {

namespace {

// Whether another program has taken the port (its flock or its lock file) since it was opened.
bool taken_by_another(const TtyDevice& device) {
    if (locked_by_another(device.path())) return true;
    if (::flock(device.fd(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    ::flock(device.fd(), LOCK_UN);
    return false;
}

class DeviceLines final : public TtyLines {
public:
    DeviceLines(std::shared_ptr<TtyDevice> device, bool kept_for_probe)
        : device_(std::move(device)), kept_for_probe_(kept_for_probe) {}
    ModemLines modem_lines() override { return device_->modem_lines(); }
    void set_modem_control(bool dtr, bool rts) override { device_->set_modem_control(dtr, rts); }
    bool usable() override {
        if (!device_->is_open()) return false;
        // The probe's descriptor must not see through the hold of a program that took the
        // port meanwhile: opened afresh, the port shows as in use.
        if (kept_for_probe_ && taken_by_another(*device_)) return false;
        // A hang-up or an error shows without being asked for; a failed look proves nothing,
        // and a needless reopen would be a needless pulse of DTR.
        pollfd look{.fd = device_->fd(), .events = 0, .revents = 0};
        return ::poll(&look, 1, 0) <= 0 || (look.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
    }

private:
    std::shared_ptr<TtyDevice> device_;
    bool kept_for_probe_;
};

class SystemTtyOpener final : public TtyOpener {
public:
    SystemTtyOpener(std::string path, Clock& clock) : path_(std::move(path)), clock_(clock) {}

    std::unique_ptr<TtyLines> open_lines(int& error) override {
        std::shared_ptr<TtyDevice> device = TtyDevice::try_open(path_, error);
        if (!device) return nullptr;
        return std::make_unique<DeviceLines>(std::move(device), true);
    }

    std::unique_ptr<SerialPort> open_link(const LinkSettings& settings) override {
        auto port = TtySerialPort::open(path_, settings, clock_);
        link_ = port->device();
        return port;
    }

    std::unique_ptr<TtyLines> link_lines() override {
        auto device = link_.lock();
        if (!device || !device->is_open()) return nullptr;
        return std::make_unique<DeviceLines>(std::move(device), false);
    }

private:
    std::string path_;
    Clock& clock_;
    std::weak_ptr<TtyDevice> link_;
};

}  // namespace

std::unique_ptr<TtyOpener> system_tty_opener(std::string path, Clock& clock) {
    return std::make_unique<SystemTtyOpener>(std::move(path), clock);
}

}  // namespace cobaltine
