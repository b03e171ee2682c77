#pragma once
// The CH341A on USB as a kind of port: "ch341a[:BUS-PORT][,pins=P][,speed=KHZ]".
#include "adapters/ch341a/bus_speed.hpp"
#include "adapters/row/adapter_row.hpp"

namespace cobaltine::adapters {

extern const AdapterRow ch341a_adapter;

// The I2C clock a mapping asks for (speed=), 400 kHz when it asks for none.
ch341a::BusSpeed ch341a_speed_of(const AdapterMapping& mapping);

}  // namespace cobaltine::adapters
