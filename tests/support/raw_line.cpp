#include "support/raw_line.hpp"

// The kernel's termios2 sets any rate as a number; its header cannot stand beside
// <termios.h>, so this file sets the terminal up through it alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace cobaltine::testing {

RawLine::RawLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    struct termios2 settings {};
    if (fd_ < 0 || ::ioctl(fd_, TCGETS2, &settings) != 0) return;
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::ioctl(fd_, TCSETS2, &settings);
    set_rate(9600);
}

RawLine::~RawLine() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawLine::set_rate(std::uint32_t baud) {
    struct termios2 settings {};
    if (::ioctl(fd_, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;
    return ::ioctl(fd_, TCSETS2, &settings) == 0;
}

void RawLine::send(const std::string& bytes) {
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string RawLine::receive(std::size_t count, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watch{fd_, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t n = ::read(fd_, chunk, std::min(sizeof chunk, count - got.size()));
        if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

}  // namespace cobaltine::testing
