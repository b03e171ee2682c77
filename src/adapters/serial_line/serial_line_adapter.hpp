#pragma once
// A serial line with a box at its end, as a kind of port: a device path, followed by port
// options, comma-separated, for boards on a USB serial bridge (an Arduino Uno or Nano), which
// raise no DSR and reset when DTR rises:
//   assume_lines     CTS and DSR count as on, whatever the adapter reports: the probe sees
//                    the box, and the link neither waits for them nor watches them
//   boot_wait=MS     after the link has opened, nothing is sent for MS milliseconds (at
//                    most 10000), while the board that the open reset starts; what it
//                    sends meanwhile is dropped
//   fast=RATE|off    the line rate of the fast link with a box that speaks it: 250000,
//                    500000 or 1000000 (the default); off: always the plain commands
// For example: COBALTINE_COM1=/dev/ttyUSB0,assume_lines,boot_wait=2000
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/row/adapter_row.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

struct PortOptions {
    bool assume_lines = false;
    std::chrono::milliseconds boot_wait{0};
    std::uint32_t fast_line_rate = wire::fast_rate_1m;  // 0: off
};
inline constexpr std::chrono::milliseconds max_boot_wait{10000};

// "assume_lines,boot_wait=2000"; a bad option throws a usage Failure naming it.
PortOptions parse_port_options(std::string_view text);
// One usage line for each port option, and their names, from the options' table.
std::string port_options_usage();
std::vector<std::string_view> port_option_names();

namespace adapters {

// A device path with these options; its line opens the path as a serial device
// (device_line.hpp).
extern const AdapterRow serial_line_adapter;

}  // namespace adapters

}  // namespace cobaltine
