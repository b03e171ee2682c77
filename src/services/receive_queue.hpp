#pragma once
// The serial link's own receive queue: the bytes the tty delivered, unescaped, up to the
// queue's size, and the receive problems met on the way until the next read reports them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "services/marked_reception.hpp"

namespace cobaltine {

class ReceiveQueue {
public:
    explicit ReceiveQueue(std::size_t capacity) : capacity_(capacity) {}

    void accept(std::uint8_t byte);                 // one byte as the tty delivered it
    void note_line_error() { line_error_ = true; }  // an overrun the driver counted

    // Throws the problem met since the last report: "Communication-buffer overflow" first,
    // then "Device I/O error" for a parity or framing error, a break or an overrun.
    void report(const std::string& device_path);

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // Moves up to n bytes from the front to the end of out.
    void take(std::size_t n, std::string& out);
    void clear() { bytes_.clear(); }

private:
    std::size_t capacity_;
    MarkedReception reception_;
    std::deque<char> bytes_;
    bool overflow_ = false;
    bool line_error_ = false;
};

}  // namespace cobaltine
