#pragma once
// Serves the open box's protocol on a descriptor with a real chip behind a direct adapter: the
// box over the adapter's bus (bus_box.hpp) answers each command and frame as it comes, so the
// program on the other side of the pseudo-terminal talks to the chip as to the open box, the
// fast link included.
#include <cstdint>
#include <functional>

#include "adapters/registry/adapter_port.hpp"

namespace cobaltine::box {

// Until a terminating signal arrives: its number. line_rate tells the rate the program's side
// of the line is set to at the moment (0 or none: unknown), as for the emulator's server.
// Throws std::system_error when the descriptor fails, and the Failure of an adapter that went
// away.
int serve_adapter(int fd, adapters::AdapterPort& port, const std::function<std::uint32_t()>& line_rate = {});

}  // namespace cobaltine::box
