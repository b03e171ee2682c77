#pragma once
// One failure type for every service. A failing service throws it; main() shows the failure
// report and ends the program. Commands that mend a failure into an in-place message catch
// it around their own file work only.
#include <exception>
#include <string>

namespace cobaltine {

// What went wrong, apart from how it is worded: front ends pick their exit status by it
// (services/exit_status.hpp), so rewording a text never changes a status.
enum class FailureKind {
    timeout,      // a line stayed off or nothing answered: nothing behind the port
    unavailable,  // no such port, not a serial port, a setting the driver refuses
    in_use,       // another program holds the port or the file
    permission,   // no access: rights, a write-protected disk
    io,           // the line or the disk failed on the way
    file,         // a file name or path that names nothing usable, a full disk
    usage,        // a setting or an option the user gave that means nothing
    range,        // a service called outside its range: the program's own fault
    memory,       // memory ran out
};

class Failure : public std::exception {
public:
    Failure(FailureKind kind, std::string text, std::string place)
        : kind_(kind), text_(std::move(text)), place_(std::move(place)) {}
    FailureKind kind() const noexcept { return kind_; }
    const std::string& text() const noexcept { return text_; }
    const std::string& place() const noexcept { return place_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    FailureKind kind_;
    std::string text_;
    std::string place_;
};

// Ctrl+C at line entry: unwinds to main(), which shows the break report.
class BreakRequest : public std::exception {
public:
    const char* what() const noexcept override { return "*Break*"; }
};

// q or Esc while the terminal is too small to show the menu: unwinds to main(), which ends
// the program as Quit does.
class QuitRequest : public std::exception {
public:
    const char* what() const noexcept override { return "quit"; }
};

// SIGTERM, SIGHUP or SIGINT arrived: unwinds to main(), which restores everything and exits.
class Terminated : public std::exception {
public:
    explicit Terminated(int signal_number) : signal_(signal_number) {}
    int signal_number() const noexcept { return signal_; }
    const char* what() const noexcept override { return "terminated by signal"; }

private:
    int signal_;
};

[[noreturn]] inline void fail(FailureKind kind, std::string text, std::string place) {
    throw Failure(kind, std::move(text), std::move(place));
}

// An option or a setting the user gave that means nothing; the text names it ("pins: expected
// 0 to 7, got '9'") and is shown as it stands.
[[noreturn]] inline void fail_usage(std::string text) { throw Failure(FailureKind::usage, std::move(text), {}); }

// The failure texts, written once.
namespace failure_text {
inline constexpr const char* device_timeout = "Device timeout";
inline constexpr const char* device_unavailable = "Device unavailable";
inline constexpr const char* buffer_overflow = "Communication-buffer overflow";
inline constexpr const char* device_io_error = "Device I/O error";
inline constexpr const char* bad_file_name_or_number = "Bad file name or number";
inline constexpr const char* bad_file_name = "Bad file name";
inline constexpr const char* path_not_found = "Path not found";
inline constexpr const char* path_file_access_error = "Path/File access error";
inline constexpr const char* permission_denied = "Permission denied";
inline constexpr const char* file_already_open = "File already open";
inline constexpr const char* too_many_files = "Too many files";
inline constexpr const char* disk_full = "Disk full";
inline constexpr const char* disk_not_ready = "Disk not ready";
inline constexpr const char* illegal_function_call = "Illegal function call";
inline constexpr const char* out_of_memory = "Out of memory";
}  // namespace failure_text

}  // namespace cobaltine
