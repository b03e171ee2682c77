#pragma once
// The line rate a terminal is set to, as the PC's end of a pseudo-terminal chose it (read
// through either end): what the simulated box's line needs to tell whether the two ends
// speak at one rate.
#include <cstdint>
#include <optional>

namespace cobaltine::avrbox {

// The output rate in baud; nothing when the descriptor is no terminal.
std::optional<std::uint32_t> terminal_rate(int fd);

}  // namespace cobaltine::avrbox
