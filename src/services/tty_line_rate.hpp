#pragma once
// A terminal device's line rate, both directions, by number: the fast link's rates are not
// all among the classic speed constants (250000 is not), so this goes through termios2.
// A file of its own, since its kernel header cannot stand beside <termios.h>.
#include <cstdint>

namespace cobaltine {

// Sets the rate and reads it back; false when the driver did not take it (the rate it kept
// is then in force). Sends nothing: the caller drains first.
bool set_tty_line_rate(int fd, std::uint32_t baud);

}  // namespace cobaltine
