#pragma once
// A port mapped to a direct adapter: "i2c:/dev/i2c-N[,OPTIONS]" or "ch341a[:BUS-PORT][,OPTIONS]".
//   pins=0..7      how the chip's A2..A0 are wired, when not all low (bit 0 is A0)
//   speed=KHZ      the CH341A's I2C clock: 20, 100, 400 (the default) or 750
// The place "model" puts the chip model in process behind the adapter's own code, for trying
// the program out and for tests: "i2c:model,chip=24c16,image=chip.bin". It takes the chip
// options of the built-in box (chip=, image=, stuck=, page=, select=) and these of its own:
//   smbus            the adapter offers SMBus block transfers only
//   unplug_after=N   the adapter goes away after N transfers
//   fail_at=N        the Nth transfer fails, as the adapter fails (i2c-dev: EIO; CH341A: a
//                    USB stall); the adapter stays
//   time_out_at=N    the Nth transfer times out (i2c-dev: ETIMEDOUT; CH341A: the USB
//                    transfer's time-out); the adapter stays
// and, on i2c:model only, two of the Linux drivers' ways:
//   nack=enxio|eio|eremoteio|etimedout   the errno a missing acknowledge comes back as
//   max_read=N       reads longer than N bytes are refused with EOPNOTSUPP (the kernel's quirks)
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ch341a/bus_speed.hpp"

namespace cobaltine::adapter {

inline constexpr std::string_view model_place = "model";
// The options the model place takes of its own, beside the chip model's.
inline constexpr std::string_view model_smbus_option = "smbus";
inline constexpr std::string_view model_unplug_after_option = "unplug_after";
inline constexpr std::string_view model_nack_option = "nack";
inline constexpr std::string_view model_max_read_option = "max_read";
inline constexpr std::string_view model_fail_at_option = "fail_at";
inline constexpr std::string_view model_time_out_at_option = "time_out_at";
inline constexpr std::string_view model_option_names[] = {model_smbus_option,   model_unplug_after_option,
                                                          model_nack_option,    model_max_read_option,
                                                          model_fail_at_option, model_time_out_at_option};
// The values of nack=, and their errno.
struct NackErrno {
    std::string_view name;
    int error;
};
std::span<const NackErrno> nack_errnos();

struct AdapterMapping {
    std::string prefix;  // "i2c", "ch341a": the row of the adapter table
    std::string place;   // "/dev/i2c-1", "1-1.4", "" (the first one found) or "model"
    std::uint8_t pins = 0;
    ch341a::BusSpeed speed = ch341a::default_speed;
    bool speed_given = false;
    // The model's own:
    std::string chip_options;  // for the chip model, in the built-in box's syntax
    bool smbus = false;
    std::optional<std::size_t> unplug_after;
    std::optional<int> nack_errno;           // i2c:model: a missing acknowledge's errno (ENXIO if not given)
    std::optional<std::size_t> max_read;     // i2c:model: the longest read it takes
    std::optional<std::size_t> fail_at;      // counted from 1
    std::optional<std::size_t> time_out_at;  // counted from 1

    bool is_model() const { return place == model_place; }
};

// Whether the mapping names a direct adapter (its prefix is in the adapter table).
bool is_adapter_mapping(std::string_view mapping);
// A bad mapping throws std::invalid_argument naming the option.
AdapterMapping parse_adapter_mapping(std::string_view mapping);
// The usage lines of the adapter mappings and their options.
std::string adapter_mapping_usage();

}  // namespace cobaltine::adapter
