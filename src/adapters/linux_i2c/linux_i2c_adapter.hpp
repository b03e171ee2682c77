#pragma once
// The Linux I2C adapters (i2c-dev) as a kind of port: "i2c:/dev/i2c-N[,pins=P]".
#include "adapters/row/adapter_row.hpp"

namespace cobaltine::adapters {

extern const AdapterRow linux_i2c_adapter;

}  // namespace cobaltine::adapters
