#pragma once
// The box log: one line per command or fast frame carried out, one for each byte that
// starts no command or frame, and one for a partial frame dropped after a gap (OUT "-").
// Tests and users read it, so the format is fixed:
//
//   SECONDS IN -> OUT
//
// SECONDS since the box started, with six decimals; IN the bytes received and OUT the bytes
// answered, each as two upper-case hex digits separated by single spaces; OUT is "-" when
// nothing was answered. Examples: "0.012345 46 -> 31 2E 30", "0.013001 43 A2 -> -".
#include <fstream>
#include <string>
#include <string_view>

#include "services/clock.hpp"

namespace cobaltine::sim {

// One line, without the line end.
std::string format_log_line(Duration since_start, std::string_view received, std::string_view answered);

// The lines so far, kept in memory and, when a path is given, also written to that file
// (created afresh, flushed line by line so that a reader sees every finished command).
class BoxLog {
public:
    explicit BoxLog(const std::string& path = {});
    void add(const std::string& line);
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::ofstream file_;
};

}  // namespace cobaltine::sim
