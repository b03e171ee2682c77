#pragma once
// The exit statuses of both front ends, and the one table that says which a failure ends
// with: its kind decides, never its text.
#include "services/failure.hpp"

namespace cobaltine {

enum ExitStatus : int {
    exit_done = 0,
    exit_failed = 1,         // the menu: a failure ended it
    exit_device_failed = 1,  // the command line: a verify difference, a write error, not blank, a byte not read
    exit_usage = 2,
    exit_no_box = 3,         // the command line: nothing answered on the port
    exit_file_or_port = 4,   // the command line: a file or a port that cannot be used
    exit_interrupted = 130,  // Ctrl+C: 128 + SIGINT
};

// 128 + the signal's number, as a shell shows a run that a signal ended.
constexpr int exit_status_of_signal(int signal_number) { return 128 + signal_number; }

struct FrontEndStatus {
    ExitStatus menu;
    ExitStatus command_line;
};

constexpr FrontEndStatus exit_status_of(FailureKind kind) {
    switch (kind) {
    case FailureKind::timeout: return {exit_failed, exit_no_box};
    case FailureKind::usage: return {exit_usage, exit_usage};
    case FailureKind::unavailable:
    case FailureKind::in_use:
    case FailureKind::permission:
    case FailureKind::io:
    case FailureKind::file:
    case FailureKind::range:
    case FailureKind::memory: return {exit_failed, exit_file_or_port};
    }
    return {exit_failed, exit_file_or_port};
}

}  // namespace cobaltine
