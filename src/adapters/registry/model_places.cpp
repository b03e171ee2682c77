#include "adapters/registry/model_places.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>

#include "adapters/ch341a/ch341a_adapter.hpp"
#include "adapters/ch341a/ch341a_bus.hpp"
#include "adapters/linux_i2c/linux_i2c_bus.hpp"
#include "sim/box_options.hpp"
#include "sim/ch341a_device_model.hpp"
#include "sim/ch341a_fake_usb.hpp"
#include "sim/chip_model_bus.hpp"
#include "sim/model_chip.hpp"
#include "sim/transfer_faults.hpp"

namespace cobaltine::adapters {

namespace {

constexpr std::uint32_t max_unplug_after = 1000000;
constexpr std::uint16_t model_release = 0x0304;

constexpr std::uint32_t max_max_read = 65535;

std::optional<std::uint32_t> read_max_read(std::optional<std::string_view> value) {
    const auto bytes = read_number<max_max_read>(value);
    if (!bytes || *bytes == 0) return std::nullopt;
    return bytes;
}

// The errno a Linux driver gives for a missing acknowledge, by name.
struct NackErrno {
    std::string_view name;
    int error;
};
constexpr NackErrno nack_table[] = {
    {"enxio", ENXIO},
    {"eio", EIO},
    {"eremoteio", EREMOTEIO},
    {"etimedout", ETIMEDOUT},
};

std::optional<std::uint32_t> read_nack(std::optional<std::string_view> value) {
    for (const NackErrno& nack : nack_table)
        if (value == nack.name) return static_cast<std::uint32_t>(nack.error);
    return std::nullopt;
}

std::optional<std::uint32_t> refuse(std::optional<std::string_view>) { return std::nullopt; }

std::optional<std::uint32_t> read_transfer_count(std::optional<std::string_view> value) {
    const auto count = read_number<max_unplug_after>(value);
    if (!count || *count == 0) return std::nullopt;
    return count;
}

constexpr OptionRow smbus_row{.name = "smbus",
                              .syntax = "smbus",
                              .help = "the adapter offers SMBus block transfers only",
                              .read = read_flag,
                              .problem = {}};  // "smbus=..." is the chip's
constexpr OptionRow unplug_after_row{.name = "unplug_after",
                                     .syntax = "unplug_after=N",
                                     .help = "the adapter goes away after N transfers",
                                     .read = read_number<max_unplug_after>,
                                     .problem = "expected a number of transfers",
                                     .quotes_value = true};

constexpr OptionRow fail_at_row{.name = "fail_at",
                                .syntax = "fail_at=N",
                                .help =
                                    "the Nth transfer fails, as the adapter fails (i2c-dev: EIO; CH341A: a USB "
                                    "stall); the adapter stays",
                                .read = read_transfer_count,
                                .problem = "expected a number of transfers, counted from 1",
                                .quotes_value = true};
std::optional<std::uint32_t> read_fault_plan(std::optional<std::string_view> value) {
    if (!value || !sim::parse_transfer_fault_plan(*value)) return std::nullopt;
    return 1;  // the plan itself is read again from the option's text
}

constexpr OptionRow faults_row{.name = sim::transfer_faults_option,
                               .syntax = "faults=SEED:RATE",
                               .help =
                                   "that share of the transfers fails at random, seeded: an I/O error, a "
                                   "time-out, a missing acknowledge, a stall (CH341A), now and then an unplug",
                               .read = read_fault_plan,
                               .problem = "expected SEED:RATE, a rate from 0 to 1",
                               .quotes_value = true};
constexpr OptionRow time_out_at_row{.name = "time_out_at",
                                    .syntax = "time_out_at=N",
                                    .help =
                                        "the Nth transfer times out (i2c-dev: ETIMEDOUT; CH341A: the USB "
                                        "transfer's time-out); the adapter stays",
                                    .read = read_transfer_count,
                                    .problem = "expected a number of transfers, counted from 1",
                                    .quotes_value = true};

// The options every model place takes.
constexpr OptionRow model_rows[] = {smbus_row, unplug_after_row, fail_at_row, time_out_at_row, faults_row};
// The Linux drivers' ways, which only i2c:model takes.
constexpr OptionRow linux_drivers_rows[] = {
    {.name = "nack",
     .syntax = "nack=ERRNO",
     .help = "a missing acknowledge comes back as enxio (default), eio, eremoteio or etimedout",
     .read = read_nack,
     .problem = "expected enxio, eio, eremoteio or etimedout",
     .quotes_value = true},
    {.name = "max_read",
     .syntax = "max_read=N",
     .help = "reads longer than N bytes are refused with EOPNOTSUPP (the kernel's quirks)",
     .read = read_max_read,
     .problem = "expected 1 to 65535 bytes",
     .quotes_value = true},
};
constexpr std::size_t model_row_count = std::size(model_rows) + std::size(linux_drivers_rows);

// The model's rows, then the Linux drivers' ways: as they are (i2c:model), or refused by name
// (every other model, so that they are no chip option there either).
constexpr std::array<OptionRow, model_row_count> model_rows_with_linux_ways(bool taken) {
    std::array<OptionRow, model_row_count> rows{};
    const auto next = std::copy(std::begin(model_rows), std::end(model_rows), rows.begin());
    std::copy(std::begin(linux_drivers_rows), std::end(linux_drivers_rows), next);
    if (!taken) {
        for (auto way = next; way != rows.end(); ++way)
            *way = {.name = way->name, .syntax = "", .help = "", .read = refuse, .problem = "only i2c:model takes it"};
    }
    return rows;
}
constexpr auto linux_model_options = model_rows_with_linux_ways(true);
constexpr auto other_model_options = model_rows_with_linux_ways(false);

std::optional<std::size_t> counted(const AdapterMapping& mapping, std::string_view option) {
    if (!mapping.options.given(option)) return std::nullopt;
    return mapping.options.value_or(option, 0);
}
std::optional<std::size_t> unplug_after(const AdapterMapping& mapping) { return counted(mapping, "unplug_after"); }
std::optional<sim::TransferFaultPlan> fault_plan(const AdapterMapping& mapping) {
    if (!mapping.options.given(sim::transfer_faults_option)) return std::nullopt;
    return sim::parse_transfer_fault_plan(mapping.options.text_of(sim::transfer_faults_option));
}

// The time-out most i2c-dev adapters keep, a second, after which the ioctl fails.
constexpr auto i2c_dev_timeout = std::chrono::seconds(1);

// A model place's bus, or the model's image in use by another run.
template <class ModelBus>
OpenedBus open_model(std::unique_ptr<ModelBus> bus) {
    if (const auto& path = bus->model().image_in_use()) {
        OpenedBus refused{nullptr, *path + ": in use by another program"};
        refused.in_use = true;
        return refused;
    }
    return {std::move(bus), {}};
}

class ModelI2cBus final : public i2c::Bus {
public:
    ModelI2cBus(const AdapterMapping& mapping, Clock& clock)
        : clock_(clock),
          chip_(mapping.chip_options),
          bus_(chip_.chip(), clock,
               mapping.options.given("smbus") ? sim::smbus_block_capabilities() : i2c::Capabilities{}),
          unplug_after_(unplug_after(mapping)),
          nack_errno_(static_cast<int>(mapping.options.value_or("nack", ENXIO))),
          fail_at_(counted(mapping, "fail_at")),
          time_out_at_(counted(mapping, "time_out_at")) {
        if (const auto plan = fault_plan(mapping)) faults_.emplace(*plan);
        if (mapping.options.given("max_read")) max_read_ = mapping.options.value_or("max_read", 0);
    }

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
        if (const auto fault = faults_ ? faults_->next() : std::nullopt) return fail(*fault, messages);
        if (chip_.look()) bus_.replace_chip(chip_.chip());
        for (const i2c::Message& m : messages) {
            if (max_read_ && m.direction == i2c::Message::Direction::read && m.bytes.size() > *max_read_)
                return linux_i2c::status_of_errno(EOPNOTSUPP, true);
        }
        const i2c::Status status = bus_.transfer(messages);
        return status == i2c::Status::no_acknowledge ? linux_i2c::status_of_errno(nack_errno_, true) : status;
    }
    i2c::Capabilities capabilities() const override { return bus_.capabilities(); }
    std::string name() const override { return "I2C chip model"; }
    const sim::ModelChip& model() const { return chip_; }

private:
    // A fault as i2c-dev reports it: the errno of the ioctl, read as the real bus reads it.
    i2c::Status fail(sim::TransferFault fault, std::span<i2c::Message> messages) {
        switch (fault) {
        case sim::TransferFault::io_error:
        case sim::TransferFault::stall: return linux_i2c::status_of_errno(EIO, true);  // nothing went out
        case sim::TransferFault::no_acknowledge: return linux_i2c::status_of_errno(nack_errno_, true);  // nor here
        case sim::TransferFault::timeout:
            // The adapter gave up waiting at the end: the bytes may well have gone out.
            bus_.transfer(messages);
            return linux_i2c::status_of_errno(ETIMEDOUT, true);
        case sim::TransferFault::unplug: bus_.unplug(); return linux_i2c::status_of_errno(ENODEV, false);
        }
        return i2c::Status::failed;
    }

    Clock& clock_;
    sim::ModelChip chip_;
    sim::ChipModelBus bus_;
    std::optional<std::size_t> unplug_after_;
    int nack_errno_;
    std::optional<std::size_t> max_read_;
    std::optional<std::size_t> fail_at_;
    std::optional<std::size_t> time_out_at_;
    std::size_t tried_ = 0;
    std::optional<sim::TransferFaults> faults_;
};

class ModelCh341aBus final : public i2c::Bus {
public:
    ModelCh341aBus(const AdapterMapping& mapping, Clock& clock)
        : chip_(mapping.chip_options),
          device_(chip_.chip()),
          bus_(std::make_unique<sim::Ch341aFakeUsb>(device_, clock,
                                                    sim::FakeUsbFaults{.stall_at = counted(mapping, "fail_at"),
                                                                       .gone_after = unplug_after(mapping),
                                                                       .time_out_at = counted(mapping, "time_out_at"),
                                                                       .random = fault_plan(mapping)}),
               ch341a::Ch341aIdentity{std::string(model_place), model_release}, ch341a_speed_of(mapping)) {}

    i2c::Status transfer(std::span<i2c::Message> messages) override {
        if (chip_.look()) device_.replace_chip(chip_.chip());
        return bus_.transfer(messages);
    }
    i2c::Capabilities capabilities() const override { return bus_.capabilities(); }
    std::string name() const override { return bus_.name(); }
    bool slowed_down() const override { return bus_.slowed_down(); }
    const sim::ModelChip& model() const { return chip_; }

private:
    sim::ModelChip chip_;
    sim::Ch341aDeviceModel device_;
    ch341a::Ch341aBus bus_;
};

}  // namespace

std::span<const OptionRow> model_option_rows() { return linux_model_options; }
std::span<const OptionRow> linux_i2c_model_options() { return linux_model_options; }
std::span<const OptionRow> other_model_option_rows() { return other_model_options; }

void check_model_chip(std::string_view chip_options) { sim::parse_box_options(chip_options); }

OpenedBus open_linux_i2c_model(const AdapterMapping& mapping, Clock& clock) {
    return open_model(std::make_unique<ModelI2cBus>(mapping, clock));
}

OpenedBus open_ch341a_model(const AdapterMapping& mapping, Clock& clock) {
    return open_model(std::make_unique<ModelCh341aBus>(mapping, clock));
}

}  // namespace cobaltine::adapters
