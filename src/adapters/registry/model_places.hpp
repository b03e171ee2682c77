#pragma once
// The place "model" of each bus adapter: the chip model in process behind the adapter's own
// code (the Linux adapter's bus, the CH341A's packets over a fake USB), for trying the
// program out and for tests. Besides the adapter's options it takes two of its own:
//   smbus            the adapter offers SMBus block transfers only
//   unplug_after=N   the adapter goes away after N transfers
//   fail_at=N        the Nth transfer fails, as the adapter fails (i2c-dev: EIO; CH341A: a
//                    USB stall); the adapter stays
//   time_out_at=N    the Nth transfer times out (i2c-dev: ETIMEDOUT; CH341A: the USB
//                    transfer's time-out); the adapter stays
// and, on i2c:model only, two of the Linux drivers' ways:
//   nack=enxio|eio|eremoteio|etimedout   the errno a missing acknowledge comes back as
//   max_read=N       reads longer than N bytes are refused with EOPNOTSUPP (the kernel's quirks)
// and the chip options of the built-in box (chip=, image=, stuck=, page=, select=).
#include <span>
#include <string_view>

#include "adapters/row/adapter_mapping.hpp"
#include "adapters/row/adapter_row.hpp"
#include "services/clock.hpp"

namespace cobaltine::adapters {

// Every option a model place takes of its own (the Linux adapter's model takes them all);
// i2c:model's rows; and the rows of any other adapter's model, which refuse the Linux
// drivers' ways.
std::span<const OptionRow> model_option_rows();
std::span<const OptionRow> linux_i2c_model_options();
std::span<const OptionRow> other_model_option_rows();
// A bad chip option throws a usage Failure naming it.
void check_model_chip(std::string_view chip_options);

OpenedBus open_linux_i2c_model(const AdapterMapping& mapping, Clock& clock);
OpenedBus open_ch341a_model(const AdapterMapping& mapping, Clock& clock);

}  // namespace cobaltine::adapters
