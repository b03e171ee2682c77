#pragma once
// The command line's exit statuses. Several ports end with the worst of theirs: the larger
// number.
namespace cobaltine::cli {

enum ExitStatus : int {
    exit_done = 0,
    exit_device_failed = 1,  // a verify difference, a write error, not blank, a byte not read
    exit_usage = 2,
    exit_no_box = 3,         // nothing answered on the port
    exit_file_or_port = 4,   // a file that cannot be read, written or understood; a port that cannot be opened
    exit_interrupted = 130,  // Ctrl+C: 128 + SIGINT
};

}  // namespace cobaltine::cli
