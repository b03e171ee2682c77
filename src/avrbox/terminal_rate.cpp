#include "avrbox/terminal_rate.hpp"

// The kernel's termios2 carries the rate as a number, for any rate (250000 has no B
// constant); its header cannot stand beside <termios.h>, so this file uses it alone.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace cobaltine::avrbox {

std::optional<std::uint32_t> terminal_rate(int fd) {
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(settings.c_ospeed);
}

}  // namespace cobaltine::avrbox
