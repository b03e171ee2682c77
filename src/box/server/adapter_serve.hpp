#pragma once
// Serves the box's plain commands on a descriptor with a real chip behind a direct adapter:
// the adapter's in-program box (adapter/adapter_port.hpp) answers each command as it comes,
// so the program on the other side of the pseudo-terminal talks to the chip as to a box.
#include "adapter/adapter_port.hpp"

namespace cobaltine::box {

// Until a terminating signal arrives: its number. Throws std::system_error when the
// descriptor fails, and the Failure of an adapter that went away.
int serve_adapter(int fd, adapter::AdapterPort& port);

}  // namespace cobaltine::box
