#pragma once
// Sets a terminal's line rate as a number (250000 too), the way the program sets its port.
#include <cstdint>

namespace cobaltine::noise {

// False when the terminal does not take it.
bool set_line_rate(int fd, std::uint32_t rate);

}  // namespace cobaltine::noise
