#pragma once
// The box log as the benchmarks use it: the bytes that crossed the wire, the time they
// need at 9600 baud, and the same exchanges replayed by a client that adds nothing (the
// next command goes out the moment the answer is in), on the box's virtual clock or on a
// pseudo-terminal in real time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cobaltine::bench {

using Seconds = std::chrono::duration<double>;

struct LogEntry {
    Seconds at{0};
    std::string in;   // the bytes the box received
    std::string out;  // the bytes it answered
};

std::vector<LogEntry> parse_box_log(const std::string& text);
std::vector<LogEntry> read_box_log(const std::string& path);

// The log lines [first, last): bytes each way, write commands, and the time that the bytes
// need at 9600 baud 8N1 (10 bits each) plus one write cycle (5 ms) per write command.
struct WireTime {
    std::size_t bytes_in = 0;
    std::size_t bytes_out = 0;
    std::size_t writes = 0;
    Seconds bytes_time{0};
    Seconds write_cycles{0};
    Seconds total() const { return bytes_time + write_cycles; }
};
WireTime wire_time(const std::vector<LogEntry>& log, std::size_t first, std::size_t last);

// The lines [first, last) replayed on a fresh built-in box with these options on a virtual
// clock, after the lines before them (untimed): the box's own time for those exchanges,
// its I2C bus and write-cycle polling included.
Seconds virtual_replay(const std::string& box_options, const std::vector<LogEntry>& log, std::size_t first,
                       std::size_t last);

// The lines [first, last) replayed on the terminal at path, opened with plain termios:
// each command in one write, then poll and read until its answer is in. Real time, and the
// answers that did not come within 0.3 s.
struct ReplayResult {
    Seconds elapsed{0};
    Seconds on_cpu{0};  // this process on the processor meanwhile (schedstat)
    std::size_t missing = 0;
    std::int64_t wakeups = 0;  // voluntary context switches meanwhile
};
ReplayResult pty_replay(const std::string& path, const std::vector<LogEntry>& log, std::size_t first, std::size_t last);

}  // namespace cobaltine::bench
