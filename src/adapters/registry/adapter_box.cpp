#include "adapters/registry/adapter_box.hpp"

#include "adapters/registry/adapter_port.hpp"
#include "adapters/registry/adapter_registry.hpp"
#include "services/failure.hpp"

namespace cobaltine::adapters {

// No DTR or RTS to follow: the lines are on while the adapter is there.
class AdapterBox::Hardware final : public PortHardware {
public:
    explicit Hardware(AdapterBox& box) : box_(box) {}
    bool controller_present() override { return box_.bus() != nullptr; }
    void set_modem_control(bool, bool) override {}
    ModemLines modem_lines() override {
        const bool there = box_.bus() != nullptr;
        return {there, there, false, false};
    }

private:
    AdapterBox& box_;
};

AdapterBox::AdapterBox(std::string_view mapping, Clock& clock)
    : mapping_(adapters::parse_adapter_mapping(mapping)), clock_(clock), hardware_(std::make_unique<Hardware>(*this)) {}

AdapterBox::~AdapterBox() = default;

i2c::Bus* AdapterBox::bus() {
    if (!tried_) {
        tried_ = true;
        opened_ = adapters::open_adapter(mapping_, clock_);
    }
    return opened_.bus.get();
}

void AdapterBox::check(i2c::Status outcome) {
    if (outcome != i2c::Status::gone && outcome != i2c::Status::failed && !lost_) return;
    lost_ = true;
    fail(FailureKind::io, failure_text::device_io_error,
         bus()->name() + (outcome == i2c::Status::failed ? ": the adapter failed" : ": the adapter went away"));
}

std::unique_ptr<SerialPort> AdapterBox::open(const LinkSettings&) {
    if (bus() == nullptr && opened_.in_use) fail(FailureKind::in_use, failure_text::permission_denied, problem());
    if (bus() == nullptr) fail(FailureKind::unavailable, failure_text::device_unavailable, problem());
    return std::make_unique<AdapterPort>(*this);
}

PortHardware& AdapterBox::hardware() { return *hardware_; }

}  // namespace cobaltine::adapters
