#pragma once
// The built-in box as a kind of port: "sim:OPTIONS", the box engine in the program on the
// session's clock, its options the box's own (sim/box_options.hpp).
#include "adapters/row/adapter_row.hpp"

namespace cobaltine::adapters {

extern const AdapterRow sim_box_adapter;

}  // namespace cobaltine::adapters
