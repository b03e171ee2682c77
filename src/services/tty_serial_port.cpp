#include "services/tty_serial_port.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "services/failure.hpp"
#include "services/signals.hpp"
#include "services/tty_line_rate.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

namespace {

using std::chrono::milliseconds;

// Modem lines are looked at this often while a wait for one of them runs. A line change
// could be awaited with TIOCMIWAIT, but that call can only be ended by a line change or a
// signal, so a thread blocked in it outlives its deadline; against limits of 100 ms and more,
// looking every 10 ms costs nothing measurable and never spins.
constexpr milliseconds line_poll_interval{10};
// Close waits this long for the output to leave the port.
constexpr milliseconds close_drain_limit{1000};
// How much later than asked a timed pause ends: the timer's slack (50 us unless changed)
// and the wake-up.
constexpr std::chrono::microseconds pause_overshoot{100};

timespec to_timespec(Duration d) {
    if (d < Duration::zero()) d = Duration::zero();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    return timespec{.tv_sec = static_cast<time_t>(seconds.count()),
                    .tv_nsec = static_cast<long>((d - seconds).count())};
}

// Blocks on the device (when given) and the termination descriptor, for at most the time-out
// when one is given; a terminating signal throws.
void poll_with_termination(pollfd* device, Duration* timeout) {
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    if (device) fds[count++] = *device;
    fds[count++] = pollfd{.fd = termination_fd(), .events = POLLIN, .revents = 0};
    timespec ts{};
    if (timeout) ts = to_timespec(*timeout);
    const int rc = ::ppoll(fds.data(), count, timeout ? &ts : nullptr, nullptr);
    throw_if_terminated();
    if (device) device->revents = rc > 0 ? fds[0].revents : short{0};
}

}  // namespace

std::unique_ptr<TtySerialPort> TtySerialPort::open(const std::string& path, const LinkSettings& settings,
                                                   Clock& clock) {
    std::shared_ptr<TtyDevice> device = TtyDevice::open(path);
    device->lock_exclusive();
    device->configure(settings);
    device->set_modem_control(true, settings.rts_driven);
    device->request_low_latency();

    std::unique_ptr<TtySerialPort> port(new TtySerialPort(std::move(device), settings, clock));
    const Instant deadline = clock.now() + settings.open_timeout();
    if (settings.dsr_timeout.count() > 0) port->wait_for_line(Line::dsr, settings.open_timeout(), deadline);
    if (settings.dcd_timeout.count() > 0) port->wait_for_line(Line::dcd, settings.open_timeout(), deadline);
    port->device_->discard_input();  // what arrived before the line was ready is not ours
    return port;
}

TtySerialPort::TtySerialPort(std::shared_ptr<TtyDevice> device, const LinkSettings& settings, Clock& clock)
    : device_(std::move(device)),
      settings_(settings),
      clock_(clock),
      queue_(settings.receive_queue),
      line_rate_(static_cast<std::uint32_t>(settings.baud)),
      counts_(device_->error_counts()) {}

TtySerialPort::~TtySerialPort() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; the device is closed below all the same.
    }
    if (device_) device_->close();
}

bool TtySerialPort::set_line_rate(std::uint32_t baud) {
    if (!is_open()) return false;
    if (!wire::is_link_rate(baud)) return false;
    device_->drain_output(close_drain_limit);
    if (!set_tty_line_rate(device_->fd(), baud)) return false;
    line_rate_ = baud;
    return true;
}

void TtySerialPort::close() {
    if (!is_open()) return;
    device_->drain_output(close_drain_limit);
    device_->discard_input();
    device_->close();
    queue_.clear();
}

// Reception

void TtySerialPort::take_from_device() {
    if (!is_open() || hung_up_) return;
    std::array<unsigned char, 256> chunk{};
    for (;;) {
        const ssize_t n = ::read(device_->fd(), chunk.data(), chunk.size());
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) queue_.accept(chunk[static_cast<std::size_t>(i)]);
            // A short read took all the kernel held: asking again would only cost a call.
            if (static_cast<std::size_t>(n) < chunk.size()) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        hung_up_ = true;  // 0 or EIO: the device went away or the peer hung up
        return;
    }
}

void TtySerialPort::report_receive_problems() {
    if (counts_) {
        const auto now = device_->error_counts();
        if (now && *now != *counts_) {
            queue_.note_line_error();
            counts_ = now;
        }
    }
    queue_.report(device_->path());
}

std::size_t TtySerialPort::bytes_waiting() {
    take_from_device();
    return queue_.size();
}

bool TtySerialPort::wait_for_byte(Instant deadline) {
    for (;;) {
        if (!queue_.empty()) return true;
        // poll() returns at once when the device already holds a byte, so a blocking wait
        // need not read the device first.
        if (clock_.is_virtual() || !is_open() || hung_up_ || clock_.now() >= deadline) {
            if (bytes_waiting() > 0) return true;
            if (clock_.now() >= deadline) return false;
            pause_until(deadline);
            return bytes_waiting() > 0;
        }
        wait_for_device(POLLIN, deadline);
        take_from_device();
    }
}

std::string TtySerialPort::read_bytes(std::size_t n) {
    if (n == 0) return {};
    if (!is_open()) fail(FailureKind::range, failure_text::bad_file_name_or_number, "serial link is closed");
    // The caller has just counted what is waiting; the device is looked at again only when
    // the queue is short of it.
    if (queue_.size() < n) take_from_device();
    report_receive_problems();
    std::string bytes;
    bytes.reserve(n);
    for (;;) {
        queue_.take(n - bytes.size(), bytes);
        if (bytes.size() == n) return bytes;
        if (hung_up_) fail(FailureKind::io, failure_text::device_io_error, device_->path() + ": the line hung up");
        wait_for_device(POLLIN, std::nullopt);
        take_from_device();
    }
}

std::string TtySerialPort::take_waiting(Instant deadline) {
    // A wait that starts with an empty queue ends with a look that emptied the device (a
    // short read), so the queue then holds everything that is waiting. One that starts with
    // bytes queued ends at once, before any look, and looks now.
    const bool will_look = queue_.empty();
    if (!wait_for_byte(deadline)) return {};
    if (!will_look) take_from_device();
    return read_bytes(queue_.size());
}

std::string TtySerialPort::take_expected(std::size_t count, Instant deadline) {
    std::string got = take_waiting(deadline);
    if (clock_.is_virtual()) return got;
    // Watching the device would wake the program for every few bytes the far end writes, so
    // while bytes are missing it pauses for as long as they need: never less than their time on
    // the line, else as long as the pace of the previous pause says, at most twice the line's
    // time. A pause ends late by its overshoot, so it stops short by as much, and the last few
    // bytes are waited for on the device: the reply is taken as soon as it is in. A look that
    // finds nothing means the stream has paused: its next byte is waited for on the device.
    Instant looked = clock_.now();
    std::optional<Duration> per_byte;
    while (!got.empty() && got.size() < count && is_open() && !hung_up_ && looked < deadline) {
        const auto missing = static_cast<Duration::rep>(count - got.size());
        const Duration on_line = line_time(count - got.size());
        const Duration expected = per_byte ? std::clamp(*per_byte * missing, on_line, 2 * on_line) : on_line;
        std::string more;
        per_byte.reset();
        if (expected > 2 * pause_overshoot) {
            pause_until(std::min(deadline, looked + expected - pause_overshoot));
            more = take_waiting(clock_.now());
            const Instant now = clock_.now();
            if (!more.empty()) per_byte = (now - looked) / static_cast<Duration::rep>(more.size());
            looked = now;
        }
        if (more.empty()) {
            more = take_waiting(deadline);
            looked = clock_.now();
        }
        if (more.empty()) break;
        got += more;
    }
    return got;
}

Duration TtySerialPort::line_time(std::size_t count) const {
    const int bits = 1 + settings_.data_bits + (settings_.parity == 'N' ? 0 : 1) + settings_.stop_bits;
    const auto total_bits = static_cast<long long>(count) * bits;
    return line_rate_ == 0 ? Duration::zero() : Duration(total_bits * 1'000'000'000LL / line_rate_);
}

void TtySerialPort::wait_for_device(short events, std::optional<Instant> deadline) {
    pollfd device{.fd = device_->fd(), .events = events, .revents = 0};
    Duration remaining{};
    if (deadline) remaining = *deadline - clock_.now();
    poll_with_termination(&device, deadline ? &remaining : nullptr);
    if (device.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        take_from_device();
        // A hang-up that read() does not report would wake every poll at once from now on.
        if (queue_.empty()) hung_up_ = true;
    }
}

// Modem lines

void TtySerialPort::pause_until(Instant deadline) {
    if (clock_.is_virtual()) {
        clock_.sleep_until(deadline);
        throw_if_terminated();
        return;
    }
    Duration remaining = deadline - clock_.now();
    if (remaining > Duration::zero()) poll_with_termination(nullptr, &remaining);
}

void TtySerialPort::wait_for_line(Line line, milliseconds limit, Instant deadline) {
    auto is_on = [&] {
        const ModemLines lines = device_->modem_lines();
        return line == Line::cts ? lines.cts : line == Line::dsr ? lines.dsr : lines.dcd;
    };
    while (!is_on()) {
        const Instant now = clock_.now();
        if (now >= deadline) {
            const char* name = line == Line::cts ? "CTS" : line == Line::dsr ? "DSR" : "DCD";
            fail(FailureKind::timeout, failure_text::device_timeout,
                 device_->path() + ": " + name + " off for more than " + std::to_string(limit.count()) + " ms");
        }
        pause_until(std::min<Instant>(now + line_poll_interval, deadline));
    }
}

// Transmission

void TtySerialPort::send(std::string_view bytes) {
    if (!is_open()) fail(FailureKind::range, failure_text::bad_file_name_or_number, "serial link is closed");
    if (device_->three_wire()) {
        write_all(bytes);  // the lines never change: they are on for every byte
        return;
    }
    const bool watch_cts = settings_.cts_timeout.count() > 0;
    const bool watch_dsr = settings_.dsr_timeout.count() > 0;
    const bool watch_dcd = settings_.dcd_timeout.count() > 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const ModemLines lines = device_->modem_lines();
        if ((watch_cts && !lines.cts) || (watch_dsr && !lines.dsr) || (watch_dcd && !lines.dcd)) {
            const Instant now = clock_.now();
            if (watch_cts) wait_for_line(Line::cts, settings_.cts_timeout, now + settings_.cts_timeout);
            if (watch_dsr) wait_for_line(Line::dsr, settings_.dsr_timeout, now + settings_.dsr_timeout);
            if (watch_dcd) wait_for_line(Line::dcd, settings_.dcd_timeout, now + settings_.dcd_timeout);
        }
        write_all(bytes.substr(i, 1));
    }
}

void TtySerialPort::write_all(std::string_view bytes) {
    std::optional<Instant> give_up;  // while the output takes nothing
    while (!bytes.empty()) {
        if (hung_up_) fail(FailureKind::io, failure_text::device_io_error, device_->path() + ": the line hung up");
        const ssize_t n = ::write(device_->fd(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            give_up.reset();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The output buffer is full. It empties at the line's speed; an output that takes
            // nothing for as long as CTS may stay off counts as CTS off.
            if (settings_.cts_timeout.count() == 0) {
                wait_for_device(POLLOUT, std::nullopt);
                continue;
            }
            const Instant now = clock_.now();
            if (!give_up) give_up = now + settings_.cts_timeout;
            if (now >= *give_up)
                fail(FailureKind::timeout, failure_text::device_timeout,
                     device_->path() + ": output not taken for " + std::to_string(settings_.cts_timeout.count()) +
                         " ms");
            wait_for_device(POLLOUT, give_up);
            continue;
        }
        hung_up_ = true;
        fail(FailureKind::io, failure_text::device_io_error, device_->path() + ": " + std::strerror(errno));
    }
}

}  // namespace cobaltine
