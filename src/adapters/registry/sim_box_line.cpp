#include "adapters/registry/sim_box_line.hpp"

#include <memory>

#include "adapters/serial_line/serial_line_adapter.hpp"
#include "sim/sim_box.hpp"

namespace cobaltine::adapters {

namespace {

class SimBoxLine final : public BoxLinePort {
public:
    SimBoxLine(std::string_view options, Clock& clock) : box_(options, clock) {}

    std::unique_ptr<SerialPort> open(const LinkSettings& settings) override { return box_.open(settings); }
    PortHardware& hardware() override { return box_.hardware(); }
    // The box speaks the fast link at the rate a device path takes by default.
    std::uint32_t fast_line_rate() const override { return PortOptions{}.fast_line_rate; }
    std::string log_text() const override { return box_.log_text(); }

private:
    sim::SimBox box_;
};

constexpr std::string_view sim_prefix = "sim";

std::unique_ptr<BoxLinePort> open_sim_box_line(std::string_view mapping, Clock& clock, const TtyOpenerFactory&) {
    return std::make_unique<SimBoxLine>(mapping.substr(sim_prefix.size() + 1), clock);
}

}  // namespace

const AdapterRow sim_box_adapter{.prefix = sim_prefix,
                                 .name = "the built-in box",
                                 .kind = PortKind::box_line,
                                 .usage = "sim:OPTIONS",
                                 .place_required = false,
                                 .place_ok = nullptr,
                                 .options = {},
                                 .list = nullptr,
                                 .open = nullptr,
                                 .open_line = open_sim_box_line};

}  // namespace cobaltine::adapters
