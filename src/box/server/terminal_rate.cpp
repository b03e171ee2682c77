// termios2 gives any rate as a number, 250000 too; its header cannot share a file with
// <termios.h>, hence a file of its own.
#include "box/server/terminal_rate.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace cobaltine::box {

std::uint32_t terminal_line_rate(int fd) {
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return 0;
    return settings.c_ospeed;
}

}  // namespace cobaltine::box
