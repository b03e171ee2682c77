#include "services/tty_port_hardware.hpp"

#include <cerrno>

namespace cobaltine {

TtyPortHardware::TtyPortHardware(std::string path, Clock& clock)
    : TtyPortHardware(system_tty_opener(std::move(path), clock)) {}

TtyPortHardware::TtyPortHardware(std::unique_ptr<TtyOpener> opener) : opener_(std::move(opener)) {}

TtyPortHardware::~TtyPortHardware() = default;

std::unique_ptr<SerialPort> TtyPortHardware::open(const LinkSettings& settings) {
    auto port = opener_->open_link(settings);
    // The link holds the device open now, so the probe's descriptor can go without the
    // last close's hang-up.
    probe_lines_.reset();
    return port;
}

TtyLines* TtyPortHardware::lines(int& error) {
    error = 0;
    link_lines_ = opener_->link_lines();
    if (link_lines_) return link_lines_.get();
    if (probe_lines_ && !probe_lines_->usable()) probe_lines_.reset();
    if (!probe_lines_) probe_lines_ = opener_->open_lines(error);
    return probe_lines_.get();
}

bool TtyPortHardware::controller_present() {
    int error = 0;
    // A port that another program holds exclusively is there all the same.
    return lines(error) != nullptr || error == EBUSY;
}

void TtyPortHardware::set_modem_control(bool dtr, bool rts) {
    int error = 0;
    if (TtyLines* l = lines(error)) l->set_modem_control(dtr, rts);
}

ModemLines TtyPortHardware::modem_lines() {
    int error = 0;
    TtyLines* l = lines(error);
    return l ? l->modem_lines() : ModemLines{};
}

}  // namespace cobaltine
