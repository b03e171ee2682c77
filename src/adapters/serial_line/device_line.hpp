#pragma once
// A serial device at a path with a box at its end, opened with its port options: lines that
// count as on are neither waited for nor shown off to the probe, and a board that the open
// resets is given its start.
#include <memory>
#include <string_view>

#include "adapters/row/box_line_port.hpp"
#include "services/clock.hpp"
#include "services/tty_opener.hpp"

namespace cobaltine::adapters {

// "/dev/ttyUSB0,assume_lines,boot_wait=2000": the path, then its port options. Nothing is
// opened until the probe's first look or the link. A bad option throws a usage Failure.
std::unique_ptr<BoxLinePort> open_device_line(std::string_view mapping, Clock& clock, const TtyOpenerFactory& devices);

}  // namespace cobaltine::adapters
