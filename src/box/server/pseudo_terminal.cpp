#include "box/server/pseudo_terminal.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "box/server/terminal_rate.hpp"

namespace cobaltine::box {

namespace {

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master_.is_open()) throw_errno("posix_openpt");
    if (::grantpt(master_.get()) != 0) throw_errno("grantpt");
    if (::unlockpt(master_.get()) != 0) throw_errno("unlockpt");
    char name[256];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) throw_errno("ptsname_r");
    slave_path_ = name;
    slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_.is_open()) throw_errno("open slave");
    termios raw{};
    if (::tcgetattr(slave_.get(), &raw) != 0) throw_errno("tcgetattr");
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    if (::tcsetattr(slave_.get(), TCSANOW, &raw) != 0) throw_errno("tcsetattr");
}

std::uint32_t PseudoTerminal::line_rate() const { return terminal_line_rate(slave_.get()); }

}  // namespace cobaltine::box
