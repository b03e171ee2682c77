#pragma once
// The probe's view of one tty device: the controller counts as present when the device
// opens as a tty (or is held by another program). While the link is open on it, its
// descriptor is used. Otherwise the probe's first look opens the device and the descriptor
// is kept for every look after it, until a link has opened: a driver with hang-up on
// close drops DTR on the last close, and a DTR that falls and rises again between the
// probe and the link resets boards that reset on DTR (as Arduino boards do).
#include <memory>
#include <string>

#include "services/serial_port.hpp"
#include "services/tty_opener.hpp"

namespace cobaltine {

class TtyPortHardware final : public PortHardware {
public:
    TtyPortHardware(std::string path, Clock& clock);  // the system's device at path
    explicit TtyPortHardware(std::unique_ptr<TtyOpener> opener);
    ~TtyPortHardware() override;
    TtyPortHardware(const TtyPortHardware&) = delete;
    TtyPortHardware& operator=(const TtyPortHardware&) = delete;

    // Opens the link on this device and remembers it for the probe.
    std::unique_ptr<SerialPort> open(const LinkSettings& settings);
    // Closes the probe's kept descriptor: the link is open on another port.
    void release_probe() { probe_lines_.reset(); }

    bool controller_present() override;
    void set_modem_control(bool dtr, bool rts) override;
    ModemLines modem_lines() override;

private:
    // The descriptor to look through (the link's, or the probe's kept one); nullptr when the
    // device cannot be opened, error then holding errno.
    TtyLines* lines(int& error);

    std::unique_ptr<TtyOpener> opener_;
    std::unique_ptr<TtyLines> link_lines_;
    std::unique_ptr<TtyLines> probe_lines_;
};

}  // namespace cobaltine
