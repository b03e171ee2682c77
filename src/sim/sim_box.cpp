#include "sim/sim_box.hpp"

#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "sim/box_options.hpp"
#include "sim/sim_serial_port.hpp"

namespace cobaltine::sim {

namespace {

constexpr const char* open_place = "open serial port";

// The controller and the modem lines: a box on the line holds CTS and DSR on; RI and DCD
// are not wired, and the box takes no notice of DTR and RTS.
class SimHardware final : public PortHardware {
public:
    explicit SimHardware(const BoxOptions& options) : options_(options) {}
    bool controller_present() override { return !options_.absent; }
    void set_modem_control(bool, bool) override {}
    ModemLines modem_lines() override {
        const bool box_seen = !options_.absent && !options_.lines_off;
        return {box_seen, box_seen, false, false};
    }

private:
    const BoxOptions& options_;
};

}  // namespace

struct SimBox::Impl {
    Impl(std::string_view options, Clock& clock)
        : line(std::make_shared<SimLine>(parse_box_options(options), clock)), hardware(line->box.options()) {}
    std::shared_ptr<SimLine> line;
    SimHardware hardware;
};

SimBox::SimBox(std::string_view options, Clock& clock) : impl_(std::make_unique<Impl>(options, clock)) {}

SimBox::~SimBox() = default;

std::unique_ptr<SerialPort> SimBox::open(const LinkSettings& settings) {
    const BoxOptions& options = impl_->line->box.options();
    // No controller: the port does not exist on this machine.
    if (options.absent) fail(FailureKind::unavailable, failure_text::device_unavailable, open_place);
    if (options.lines_off) {
        Clock& clock = impl_->line->clock;
        clock.sleep_until(clock.now() + settings.open_timeout());
        fail(FailureKind::timeout, failure_text::device_timeout, open_place);
    }
    return std::make_unique<SimSerialPort>(impl_->line, settings);
}

PortHardware& SimBox::hardware() { return impl_->hardware; }

std::string SimBox::log_text() const { return impl_->line->box.log_text(); }

std::string SimBox::chip_contents() const { return impl_->line->box.chip_contents(); }

}  // namespace cobaltine::sim
