#pragma once
// Expected box-log lines, written as the bytes sent and the answer the test means, giving the
// log's own text without the time stamp: sent('C', 0xA0).no_answer() is "43 A0 -> -".
#include <concepts>
#include <string>
#include <string_view>
#include <utility>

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

}  // namespace cobaltine::testing
