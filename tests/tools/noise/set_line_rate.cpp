// termios2 cannot share a file with <termios.h>, hence a file of its own.
#include "noise/set_line_rate.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace cobaltine::noise {

bool set_line_rate(int fd, std::uint32_t rate) {
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = rate;
    settings.c_ospeed = rate;
    return ::ioctl(fd, TCSETS2, &settings) == 0;
}

}  // namespace cobaltine::noise
