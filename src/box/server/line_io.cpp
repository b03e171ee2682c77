#include "box/server/line_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "box/server/termination.hpp"

namespace cobaltine::box {

namespace {

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

timespec to_timespec(Duration d) {
    d = std::max(d, Duration::zero());
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

}  // namespace

Instant steady_now() { return std::chrono::steady_clock::now().time_since_epoch(); }

void AnswerQueue::write_due(int fd, Instant now, std::uint32_t listening_rate) {
    while (!due_.empty() && due_.front().at <= now) {
        const Due& answer = due_.front();
        const bool mismatch = answer.rate != 0 && listening_rate != 0 && answer.rate != listening_rate;
        if (!mismatch) ready_ += static_cast<char>(answer.byte);
        due_.pop_front();
    }
    if (ready_.empty()) return;
    const ssize_t written = ::write(fd, ready_.data(), ready_.size());
    if (written > 0) ready_.erase(0, static_cast<std::size_t>(written));
    else if (written < 0 && errno != EAGAIN && errno != EINTR) throw_errno("write");
}

std::optional<Instant> AnswerQueue::next_due() const {
    if (due_.empty()) return std::nullopt;
    return due_.front().at;
}

LineWait wait_for_line(int fd, const AnswerQueue& answers, std::optional<Duration> timeout) {
    pollfd watch{fd, static_cast<short>(POLLIN | (answers.waiting_for_room() ? POLLOUT : 0)), 0};
    const timespec limit = to_timespec(timeout.value_or(Duration::zero()));
    if (::ppoll(&watch, 1, timeout ? &limit : nullptr, unblocked_mask()) < 0) {
        if (errno == EINTR) return LineWait::interrupted;
        throw_errno("ppoll");
    }
    if ((watch.revents & POLLIN) != 0) return LineWait::readable;
    if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        throw std::system_error(EIO, std::generic_category(), "the line hung up");
    }
    return LineWait::other;
}

std::span<const char> read_available(int fd, std::span<char> chunk) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno != EAGAIN && errno != EINTR) throw_errno("read");
    return chunk.first(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
}

}  // namespace cobaltine::box
