#include "services/receive_queue.hpp"

#include <algorithm>

#include "services/failure.hpp"

namespace cobaltine {

void ReceiveQueue::accept(std::uint8_t byte) {
    const MarkedReception::Taken taken = reception_.take(byte);
    if (taken.line_error) line_error_ = true;
    for (std::size_t i = 0; i < taken.count; ++i) {
        if (bytes_.size() >= capacity_) {
            overflow_ = true;
        } else {
            bytes_.push_back(static_cast<char>(taken.data[i]));
        }
    }
}

void ReceiveQueue::report(const std::string& device_path) {
    if (overflow_) {
        overflow_ = false;
        fail(FailureKind::io, failure_text::buffer_overflow,
             device_path + ": more than " + std::to_string(capacity_) + " bytes arrived unread");
    }
    if (line_error_) {
        line_error_ = false;
        fail(FailureKind::io, failure_text::device_io_error,
             device_path + ": parity or framing error, overrun or break");
    }
}

void ReceiveQueue::take(std::size_t n, std::string& out) {
    const std::size_t count = std::min(n, bytes_.size());
    out.append(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace cobaltine
