// The CH341A over libusb, and over the in-process fake USB with the chip model.
#include "adapter/adapter_table.hpp"
#include "ch341a/ch341a_bus.hpp"
#include "ch341a/libusb_ch341a.hpp"
#include "sim/ch341a_device_model.hpp"
#include "sim/ch341a_fake_usb.hpp"
#include "sim/model_chip.hpp"

namespace cobaltine::adapter {

namespace {

constexpr std::uint16_t model_release = 0x0304;

class ModelCh341aBus final : public i2c::Bus {
public:
    ModelCh341aBus(const AdapterMapping& mapping, Clock& clock)
        : chip_(mapping.chip_options),
          device_(chip_.chip()),
          bus_(std::make_unique<ch341a::Ch341aFakeUsb>(device_, clock,
                                                       ch341a::FakeUsbFaults{.stall_at = mapping.fail_at,
                                                                             .gone_after = mapping.unplug_after,
                                                                             .time_out_at = mapping.time_out_at}),
               ch341a::Ch341aIdentity{std::string(model_place), model_release}, mapping.speed) {}

    i2c::Status transfer(std::span<i2c::Message> messages) override {
        if (chip_.look()) device_.replace_chip(chip_.chip());
        return bus_.transfer(messages);
    }
    i2c::Capabilities capabilities() const override { return bus_.capabilities(); }
    std::string name() const override { return bus_.name(); }
    const ModelChip& model() const { return chip_; }

private:
    ModelChip chip_;
    ch341a::Ch341aDeviceModel device_;
    ch341a::Ch341aBus bus_;
};

}  // namespace

bool ch341a_place_ok(std::string_view place) { return ch341a::place_named(place).has_value(); }

OpenedBus open_ch341a_adapter(const AdapterMapping& mapping, Clock& clock) {
    if (mapping.is_model()) return open_model(std::make_unique<ModelCh341aBus>(mapping, clock));
    std::optional<ch341a::UsbPlace> place;
    if (!mapping.place.empty()) place = ch341a::place_named(mapping.place);
    auto opening = ch341a::open_ch341a(place, mapping.speed);
    if (!opening.bus) return {nullptr, opening.problem};
    return {std::move(opening.bus), {}};
}

}  // namespace cobaltine::adapter
