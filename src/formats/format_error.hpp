#pragma once
// A file that cannot become a device image. The line is counted from 1; 0 when the fault
// is the file's as a whole (too long, no end record).
#include <stdexcept>
#include <string>

namespace cobaltine::formats {

class FormatError : public std::runtime_error {
public:
    FormatError(int line, const std::string& message)
        : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message), line_(line) {}
    int line() const noexcept { return line_; }

private:
    int line_;
};

}  // namespace cobaltine::formats
