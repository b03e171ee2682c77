#pragma once
// The PC's end of the line to a box on a pseudo-terminal, raw, at a line rate the test sets
// (any rate, 250000 too): what a test sends and the answer bytes it waits for.
#include <chrono>
#include <cstdint>
#include <string>

namespace cobaltine::testing {

class RawLine {
public:
    // Opens path raw at 9600 baud; is_open() tells whether that worked.
    explicit RawLine(const std::string& path);
    ~RawLine();
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // false when the terminal does not take the rate.
    bool set_rate(std::uint32_t baud);
    void send(const std::string& bytes);
    // Up to count bytes, or fewer when the time-out passes first.
    std::string receive(std::size_t count, std::chrono::milliseconds timeout);

private:
    int fd_;
};

}  // namespace cobaltine::testing
