#include "services/tty_device.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "services/port_lock_file.hpp"

namespace cobaltine {

namespace {

std::string describe(const std::string& path, std::string_view what) { return path + ": " + std::string(what); }

std::optional<speed_t> speed_constant(int baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return std::nullopt;
    }
}

tcflag_t size_bits(int data_bits) {
    switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t parity_bits(char parity) {
    switch (parity) {
    case 'E': return PARENB;
    case 'O': return PARENB | PARODD;
    case 'M': return PARENB | PARODD | CMSPAR;  // stick parity, always 1
    case 'S': return PARENB | CMSPAR;           // stick parity, always 0
    default: return 0;
    }
}

int ioctl_retrying(int fd, unsigned long request, void* argument) {
    int rc;
    do {
        rc = ::ioctl(fd, request, argument);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

TtyDevice::TtyDevice(std::string path, int fd) : path_(std::move(path)), fd_(fd) {
    int lines = 0;
    three_wire_ = ::ioctl(fd_.get(), TIOCMGET, &lines) < 0;
}

TtyDevice::~TtyDevice() { close(); }

std::unique_ptr<TtyDevice> TtyDevice::try_open(const std::string& path, int& error) {
    // A port another program holds is in use, as if it held it exclusively; by its lock file
    // it is not even opened, since opening can change its lines.
    if (locked_by_another(path)) {
        error = EBUSY;
        return nullptr;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        error = ENOTTY;
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        error = EBUSY;
        return nullptr;
    }
    ::flock(fd, LOCK_UN);
    error = 0;
    return std::unique_ptr<TtyDevice>(new TtyDevice(path, fd));
}

std::unique_ptr<TtyDevice> TtyDevice::open(const std::string& path) {
    int error = 0;
    auto device = try_open(path, error);
    if (device) return device;
    switch (error) {
    case EBUSY:
        fail(FailureKind::in_use, failure_text::permission_denied, describe(path, "port in use by another program"));
    case EACCES:
    case EPERM: fail(FailureKind::permission, failure_text::permission_denied, describe(path, "no access to the port"));
    case ENOTTY: fail(FailureKind::unavailable, failure_text::device_unavailable, describe(path, "not a serial port"));
    default: fail(FailureKind::unavailable, failure_text::device_unavailable, describe(path, std::strerror(error)));
    }
}

void TtyDevice::lock_exclusive() {
    int rc;
    do {
        rc = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0 && errno == EWOULDBLOCK)
        fail(FailureKind::in_use, failure_text::permission_denied, describe(path_, "port in use by another program"));
    locked_ = rc == 0;  // a file system without flock still gets TIOCEXCL
    auto lock_file = PortLockFile::take(path_);
    if (!lock_file) {
        if (locked_) ::flock(fd_.get(), LOCK_UN);
        locked_ = false;
        fail(FailureKind::in_use, failure_text::permission_denied,
             describe(path_, "port in use by another program (its lock file)"));
    }
    lock_file_ = std::move(*lock_file);
    exclusive_ = ioctl_retrying(fd_.get(), TIOCEXCL, nullptr) == 0;
}

void TtyDevice::configure(const LinkSettings& settings) {
    const auto speed = speed_constant(settings.baud);
    if (!speed)
        fail(FailureKind::unavailable, failure_text::device_unavailable, describe(path_, "baud rate not supported"));

    termios current{};
    if (::tcgetattr(fd_.get(), &current) != 0)
        fail(FailureKind::unavailable, failure_text::device_unavailable, describe(path_, std::strerror(errno)));
    saved_ = current;

    termios wanted = current;
    ::cfmakeraw(&wanted);
    // Parity and framing errors and breaks arrive marked (FF 00 x); a data byte FFh arrives
    // doubled. Reception unescapes both.
    wanted.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IGNBRK | BRKINT | ISTRIP | IXOFF | IXANY);
    wanted.c_iflag |= INPCK | PARMRK;
    wanted.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    wanted.c_cflag |= CLOCAL | CREAD | size_bits(settings.data_bits) | parity_bits(settings.parity);
    if (settings.stop_bits == 2) wanted.c_cflag |= CSTOPB;
    wanted.c_cc[VMIN] = 1;
    wanted.c_cc[VTIME] = 0;
    ::cfsetispeed(&wanted, *speed);
    ::cfsetospeed(&wanted, *speed);

    int rc;
    do {
        rc = ::tcsetattr(fd_.get(), TCSANOW, &wanted);
    } while (rc < 0 && errno == EINTR);
    if (rc != 0)
        fail(FailureKind::unavailable, failure_text::device_unavailable, describe(path_, std::strerror(errno)));

    // tcsetattr succeeds when any part was taken: check that all of it was.
    termios taken{};
    if (::tcgetattr(fd_.get(), &taken) != 0)
        fail(FailureKind::unavailable, failure_text::device_unavailable, describe(path_, std::strerror(errno)));
    constexpr tcflag_t line_bits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CLOCAL | CREAD;
    constexpr tcflag_t input_bits = INPCK | PARMRK | IGNPAR | ISTRIP | IXON | ICRNL;
    if (::cfgetospeed(&taken) != *speed || ::cfgetispeed(&taken) != *speed ||
        (taken.c_cflag & line_bits) != (wanted.c_cflag & line_bits) ||
        (taken.c_iflag & input_bits) != (wanted.c_iflag & input_bits) || (taken.c_oflag & OPOST) ||
        (taken.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)))
        fail(FailureKind::unavailable, failure_text::device_unavailable,
             describe(path_, "the driver did not take the line settings"));

    ::tcflush(fd_.get(), TCIOFLUSH);
}

void TtyDevice::request_low_latency() {
    serial_struct serial{};
    if (ioctl_retrying(fd_.get(), TIOCGSERIAL, &serial) != 0) return;
    if (serial.flags & ASYNC_LOW_LATENCY) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    ioctl_retrying(fd_.get(), TIOCSSERIAL, &serial);
}

ModemLines TtyDevice::modem_lines() {
    if (three_wire_) return ModemLines{.cts = true, .dsr = true, .ri = false, .dcd = false};
    int lines = 0;
    if (!fd_.is_open() || ioctl_retrying(fd_.get(), TIOCMGET, &lines) != 0) return ModemLines{};
    return ModemLines{.cts = (lines & TIOCM_CTS) != 0,
                      .dsr = (lines & TIOCM_DSR) != 0,
                      .ri = (lines & TIOCM_RI) != 0,
                      .dcd = (lines & TIOCM_CD) != 0};
}

void TtyDevice::set_modem_control(bool dtr, bool rts) {
    if (three_wire_ || !fd_.is_open()) return;
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on) ioctl_retrying(fd_.get(), TIOCMBIS, &on);
    if (off) ioctl_retrying(fd_.get(), TIOCMBIC, &off);
}

std::optional<LineErrorCounts> TtyDevice::error_counts() const {
    serial_icounter_struct counts{};
    if (!fd_.is_open() || ioctl_retrying(fd_.get(), TIOCGICOUNT, &counts) != 0) return std::nullopt;
    return LineErrorCounts{.overruns = static_cast<long>(counts.overrun) + counts.buf_overrun};
}

void TtyDevice::drain_output(std::chrono::milliseconds limit) {
    if (!fd_.is_open()) return;
    struct Progress {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto progress = std::make_shared<Progress>();
    std::thread drainer([fd = fd_.get(), progress] {
        ::tcdrain(fd);
        std::lock_guard lock(progress->mutex);
        progress->done = true;
        progress->finished.notify_all();
    });
    std::unique_lock lock(progress->mutex);
    if (!progress->finished.wait_for(lock, limit, [&] { return progress->done; })) {
        ::tcflush(fd_.get(), TCOFLUSH);  // wakes the drainer: nothing is left to wait for
        progress->finished.wait_for(lock, limit, [&] { return progress->done; });
    }
    const bool done = progress->done;
    lock.unlock();
    if (done) {
        drainer.join();
    } else {
        drainer.detach();  // a driver that ignores the flush; the thread touches nothing else
    }
    ::tcflush(fd_.get(), TCOFLUSH);
}

void TtyDevice::discard_input() {
    if (fd_.is_open()) ::tcflush(fd_.get(), TCIFLUSH);
}

void TtyDevice::close() {
    if (!fd_.is_open()) return;
    if (saved_) {
        set_modem_control(false, false);
        int rc;
        do {
            rc = ::tcsetattr(fd_.get(), TCSANOW, &*saved_);
        } while (rc < 0 && errno == EINTR);
        saved_.reset();
    }
    if (exclusive_) ioctl_retrying(fd_.get(), TIOCNXCL, nullptr);
    if (locked_) ::flock(fd_.get(), LOCK_UN);
    if (lock_file_) lock_file_->release();
    lock_file_.reset();
    fd_.reset();
    locked_ = exclusive_ = false;
}

}  // namespace cobaltine
