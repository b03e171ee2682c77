#pragma once
// What the kernel counts for a running process, read from /proc/<pid>: processor time
// (schedstat in nanoseconds, and stat's utime + stime in clock ticks), input and output
// system calls and bytes (io), context switches and peak resident memory (status).
#include <sys/types.h>

#include <chrono>
#include <cstdint>

namespace cobaltine::bench {

struct ProcessSample {
    std::chrono::nanoseconds on_cpu{0};   // schedstat: time spent running
    std::int64_t cpu_ticks = 0;           // stat: utime + stime, in clock ticks
    std::int64_t read_calls = 0;          // io: syscr
    std::int64_t write_calls = 0;         // io: syscw
    std::int64_t bytes_read = 0;          // io: rchar
    std::int64_t bytes_written = 0;       // io: wchar
    std::int64_t voluntary_switches = 0;  // status: each one a wake-up after a wait
    std::int64_t peak_rss_kb = 0;         // status: VmHWM
};

// Throws std::runtime_error when the process cannot be looked at.
ProcessSample sample_process(pid_t pid);

// Seconds of processor time in clock ticks.
double ticks_to_seconds(std::int64_t ticks);

}  // namespace cobaltine::bench
