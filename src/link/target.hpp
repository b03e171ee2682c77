#pragma once
// What a port leads to, once it is open: a serial line with a box at its end, or a bus that
// the program drives itself (the box then lives in the program). The chip transports are
// chosen from it; nothing looks behind the serial port to tell.
#include <variant>

#include "adapters/registry/adapter_box.hpp"
#include "services/serial_port.hpp"

namespace cobaltine {

class PortMap;

struct BoxLine {
    SerialPort& port;
};

// The bus, its pins and its clock, and whether it went away, are the adapter's.
struct BusLine {
    adapters::AdapterBox& adapter;
};

using Target = std::variant<BoxLine, BusLine>;

// Where port COM (1 or 2) of the map leads, its link open on opened. Without a map (a test's
// own ports) every port is a box line.
Target ResolveTarget(PortMap* map, int com, SerialPort& opened);

}  // namespace cobaltine
