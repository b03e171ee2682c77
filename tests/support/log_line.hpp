#pragma once
// Expected box-log lines, written as the bytes sent and the answer the test means, giving the
// log's own text without the time stamp: sent('C', 0xA0).no_answer() is "43 A0 -> -".
#include <concepts>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device_types.hpp"

namespace cobaltine::testing {

class LogLine {
public:
    explicit LogLine(std::string sent) : sent_(std::move(sent)) {}

    template <std::convertible_to<int>... Bytes>
    std::string answer(Bytes... bytes) const {
        return answer(std::string_view(std::string{static_cast<char>(bytes)...}));
    }
    std::string answer(std::string_view bytes) const;  // e.g. a version text
    std::string no_answer() const;

private:
    std::string sent_;
};

template <std::convertible_to<int>... Bytes>
LogLine sent(Bytes... bytes) {
    return LogLine(std::string{static_cast<char>(bytes)...});
}

// "R" with the address in the type's form: its low byte, then the high one on two-byte types.
LogLine read_at(DeviceType type, int address);
// "W" with the address in the type's form and the byte.
LogLine write_at(DeviceType type, int address, int byte);
// "C" with the device address of the 256-byte block that holds the address (one-byte types).
LogLine block_select(int address);

// A read or write frame of the fast link as a box-log line (without its time stamp) shows it,
// in one-byte or two-byte mode: its letter, address and count (a count byte 0 is 256).
struct LoggedFrame {
    char letter;
    int address;
    int count;
    bool operator==(const LoggedFrame&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LoggedFrame& frame);
// The read or write frame that a log line starts with, if it is one.
std::optional<LoggedFrame> logged_frame(const std::string& line);
// The read and write frames of log lines, in order.
std::vector<LoggedFrame> logged_frames(const std::vector<std::string>& log);

}  // namespace cobaltine::testing
