#pragma once
// One failure type for every service. A failing service throws it; main() shows the failure
// report and ends the program. Commands that mend a failure into an in-place message catch
// it around their own file work only.
#include <exception>
#include <string>

namespace cobaltine {

class Failure : public std::exception {
public:
    Failure(std::string text, std::string place) : text_(std::move(text)), place_(std::move(place)) {}
    const std::string& text() const noexcept { return text_; }
    const std::string& place() const noexcept { return place_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
    std::string place_;
};

// Ctrl+C at line entry: unwinds to main(), which shows the break report.
class BreakRequest : public std::exception {
public:
    const char* what() const noexcept override { return "*Break*"; }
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

[[noreturn]] inline void fail(std::string text, std::string place) { throw Failure(std::move(text), std::move(place)); }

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
