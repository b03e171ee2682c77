#include "adapters/serial_line/device_line.hpp"

#include <chrono>
#include <string>

#include "adapters/serial_line/serial_line_adapter.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "services/tty_port_hardware.hpp"

namespace cobaltine::adapters {

namespace {

// The probe's view of a port whose adapter does not carry CTS and DSR: both count as on.
class LinesOn final : public PortHardware {
public:
    explicit LinesOn(PortHardware& inner) : inner_(inner) {}
    bool controller_present() override { return inner_.controller_present(); }
    void set_modem_control(bool dtr, bool rts) override { inner_.set_modem_control(dtr, rts); }
    ModemLines modem_lines() override {
        ModemLines lines = inner_.modem_lines();
        lines.cts = lines.dsr = true;
        return lines;
    }

private:
    PortHardware& inner_;
};

class DeviceLine final : public BoxLinePort {
public:
    DeviceLine(std::unique_ptr<TtyPortHardware> tty, const PortOptions& options, Clock& clock)
        : tty_(std::move(tty)), options_(options), clock_(clock) {
        if (options_.assume_lines) lines_on_ = std::make_unique<LinesOn>(*tty_);
    }

    std::unique_ptr<SerialPort> open(const LinkSettings& settings) override {
        LinkSettings taken = settings;
        if (options_.assume_lines) {
            // Lines that count as on are never waited for.
            taken.cts_timeout = taken.dsr_timeout = std::chrono::milliseconds(0);
        }
        std::unique_ptr<SerialPort> port = tty_->open(taken);
        if (options_.boot_wait.count() > 0) {
            clock_.sleep_until(clock_.now() + options_.boot_wait);
            // What a starting board says is not an answer, nor is the noise of its start (a
            // bootloader at another speed gives framing errors): all of it is dropped.
            try {
                port->take_waiting(clock_.now());
            } catch (const Failure&) {
            }
        }
        return port;
    }

    PortHardware& hardware() override {
        if (lines_on_) return *lines_on_;
        return *tty_;
    }
    void release_probe() override { tty_->release_probe(); }
    std::uint32_t fast_line_rate() const override { return options_.fast_line_rate; }

private:
    std::unique_ptr<TtyPortHardware> tty_;
    PortOptions options_;
    Clock& clock_;
    std::unique_ptr<LinesOn> lines_on_;
};

}  // namespace

std::unique_ptr<BoxLinePort> open_device_line(std::string_view mapping, Clock& clock, const TtyOpenerFactory& devices) {
    const std::size_t comma = mapping.find(',');
    const std::string path(mapping.substr(0, comma));
    PortOptions options;
    if (comma != std::string_view::npos) options = parse_port_options(mapping.substr(comma + 1));
    auto tty = devices ? std::make_unique<TtyPortHardware>(devices(path, clock))
                       : std::make_unique<TtyPortHardware>(path, clock);
    return std::make_unique<DeviceLine>(std::move(tty), options, clock);
}

}  // namespace cobaltine::adapters
