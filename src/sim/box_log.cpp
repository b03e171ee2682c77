#include "sim/box_log.hpp"

#include <cstdio>
#include <stdexcept>

#include "services/failure.hpp"

namespace cobaltine::sim {

namespace {

void append_hex_bytes(std::string& out, std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto value = static_cast<unsigned char>(bytes[i]);
        if (i != 0) out += ' ';
        out += digits[value >> 4];
        out += digits[value & 0x0F];
    }
}

}  // namespace

std::string format_log_line(Duration since_start, std::string_view received, std::string_view answered) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_start).count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                  static_cast<long long>(micros % 1'000'000));
    std::string line = seconds;
    line += ' ';
    append_hex_bytes(line, received);
    line += " -> ";
    if (answered.empty()) line += '-';
    else append_hex_bytes(line, answered);
    return line;
}

BoxLog::BoxLog(const std::string& path) {
    if (path.empty()) return;
    file_.open(path, std::ios::out | std::ios::trunc);
    if (!file_) fail_usage("log: cannot create '" + path + "'");
}

void BoxLog::add(const std::string& line) {
    text_ += line;
    text_ += '\n';
    if (file_.is_open()) {
        file_ << line << '\n';
        file_.flush();
    }
}

}  // namespace cobaltine::sim
