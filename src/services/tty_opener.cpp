#include "services/tty_opener.hpp"

#include <poll.h>

#include "services/tty_serial_port.hpp"

namespace cobaltine {

namespace {

class DeviceLines final : public TtyLines {
public:
    explicit DeviceLines(std::shared_ptr<TtyDevice> device) : device_(std::move(device)) {}
    ModemLines modem_lines() override { return device_->modem_lines(); }
    void set_modem_control(bool dtr, bool rts) override { device_->set_modem_control(dtr, rts); }
    bool usable() override {
        if (!device_->is_open()) return false;
        // A hang-up or an error shows without being asked for; a failed look proves nothing,
        // and a needless reopen would be a needless pulse of DTR.
        pollfd look{.fd = device_->fd(), .events = 0, .revents = 0};
        return ::poll(&look, 1, 0) <= 0 || (look.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
    }

private:
    std::shared_ptr<TtyDevice> device_;
};

class SystemTtyOpener final : public TtyOpener {
public:
    SystemTtyOpener(std::string path, Clock& clock) : path_(std::move(path)), clock_(clock) {}

    std::unique_ptr<TtyLines> open_lines(int& error) override {
        std::shared_ptr<TtyDevice> device = TtyDevice::try_open(path_, error);
        if (!device) return nullptr;
        return std::make_unique<DeviceLines>(std::move(device));
    }

    std::unique_ptr<SerialPort> open_link(const LinkSettings& settings) override {
        auto port = TtySerialPort::open(path_, settings, clock_);
        link_ = port->device();
        return port;
    }

    std::unique_ptr<TtyLines> link_lines() override {
        auto device = link_.lock();
        if (!device || !device->is_open()) return nullptr;
        return std::make_unique<DeviceLines>(std::move(device));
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
