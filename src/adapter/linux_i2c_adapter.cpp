// The Linux I2C adapters (i2c-dev), and the chip model behind the same bus interface.
#include <cerrno>

#include "adapter/adapter_table.hpp"
#include "i2c/linux_i2c_bus.hpp"
#include "sim/chip_model_bus.hpp"
#include "sim/model_chip.hpp"

namespace cobaltine::adapter {

namespace {

// The time-out most i2c-dev adapters keep, a second, after which the ioctl fails.
constexpr auto i2c_dev_timeout = std::chrono::seconds(1);

class ModelI2cBus final : public i2c::Bus {
public:
    ModelI2cBus(const AdapterMapping& mapping, Clock& clock)
        : clock_(clock),
          chip_(mapping.chip_options),
          bus_(chip_.chip(), clock, mapping.smbus ? i2c::smbus_block_capabilities() : i2c::Capabilities{}),
          unplug_after_(mapping.unplug_after),
          nack_errno_(mapping.nack_errno.value_or(ENXIO)),
          max_read_(mapping.max_read),
          fail_at_(mapping.fail_at),
          time_out_at_(mapping.time_out_at) {}

    // As i2c-dev answers: the adapter's quirks refuse a long read before it starts, and a
    // missing acknowledge comes back as the driver's errno.
    i2c::Status transfer(std::span<i2c::Message> messages) override {
        if (unplug_after_ && bus_.transfers() >= *unplug_after_) bus_.unplug();
        // The ioctl's EIO: the transfer did not happen, the adapter is still there.
        ++tried_;
        if (tried_ == fail_at_) return i2c::Status::failed;
        // ETIMEDOUT: the adapter gave up on the bus after its own time-out.
        if (tried_ == time_out_at_) {
            clock_.sleep_until(clock_.now() + i2c_dev_timeout);
            return i2c::Status::failed;
        }
        if (chip_.look()) bus_.replace_chip(chip_.chip());
        for (const i2c::Message& m : messages) {
            if (max_read_ && m.direction == i2c::Message::Direction::read && m.bytes.size() > *max_read_)
                return i2c::status_of_errno(EOPNOTSUPP, true);
        }
        const i2c::Status status = bus_.transfer(messages);
        return status == i2c::Status::no_acknowledge ? i2c::status_of_errno(nack_errno_, true) : status;
    }
    i2c::Capabilities capabilities() const override { return bus_.capabilities(); }
    std::string name() const override { return "I2C chip model"; }
    const ModelChip& model() const { return chip_; }

private:
    Clock& clock_;
    ModelChip chip_;
    i2c::ChipModelBus bus_;
    std::optional<std::size_t> unplug_after_;
    int nack_errno_;
    std::optional<std::size_t> max_read_;
    std::optional<std::size_t> fail_at_;
    std::optional<std::size_t> time_out_at_;
    std::size_t tried_ = 0;
};

}  // namespace

bool linux_i2c_place_ok(std::string_view place) { return place.starts_with('/'); }

OpenedBus open_linux_i2c_adapter(const AdapterMapping& mapping, Clock& clock) {
    if (mapping.is_model()) return open_model(std::make_unique<ModelI2cBus>(mapping, clock));
    auto opened = i2c::LinuxI2cBus::open(mapping.place);
    if (!opened.bus) return {nullptr, opened.error};
    return {std::move(opened.bus), {}};
}

}  // namespace cobaltine::adapter
