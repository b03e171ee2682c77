#include "services/tty_line_rate.hpp"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace cobaltine {

namespace {

// The classic constant where there is one; any other rate is given by number.
tcflag_t speed_code(std::uint32_t baud) {
    switch (baud) {
    case 9600: return B9600;
    case 500000: return B500000;
    case 1000000: return B1000000;
    default: return BOTHER;
    }
}

int ioctl_retrying(int fd, unsigned long request, termios2* t) {
    int rc;
    do {
        rc = ioctl(fd, request, t);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

bool set_tty_line_rate(int fd, std::uint32_t baud) {
    termios2 t{};
    if (ioctl_retrying(fd, TCGETS2, &t) != 0) return false;
    const tcflag_t code = speed_code(baud);
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= code | (code << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    if (ioctl_retrying(fd, TCSETS2, &t) != 0) return false;
    termios2 taken{};
    if (ioctl_retrying(fd, TCGETS2, &taken) != 0) return false;
    return taken.c_ospeed == baud && taken.c_ispeed == baud;
}

}  // namespace cobaltine
