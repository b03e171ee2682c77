#include "cli/chip_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sstream>

#include "services/failure.hpp"

namespace cobaltine::cli {

nlohmann::ordered_json record_json(const ChipRecord& r) {
    nlohmann::ordered_json line;
    line["time"] = r.time;
    line["port"] = r.port;
    line["command"] = r.command;
    line["type"] = r.type;
    line["sha256"] = r.sha256;
    line["serial"] = r.serial ? nlohmann::ordered_json(*r.serial) : nlohmann::ordered_json(nullptr);
    line["outcome"] = r.passed ? "passed" : "failed";
    line["message"] = r.message;
    line["seconds"] = std::round(r.seconds * 1000) / 1000;
    line["retries"] = r.retries;
    line["pages_written"] = r.pages_written;
    line["pages_skipped"] = r.pages_skipped;
    return line;
}

std::string log_time_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

ChipLog::ChipLog(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw Failure(FailureKind::file, "cannot open " + path_ + ": " + std::strerror(errno), path_);
    // A line a crash cut short is ended here, so that the next one begins a line of its own.
    struct stat status {};
    char last = '\n';
    if (::fstat(fd_, &status) == 0 && status.st_size > 0 && ::pread(fd_, &last, 1, status.st_size - 1) == 1 &&
        last != '\n' && ::write(fd_, "\n", 1) != 1)
        throw Failure(FailureKind::file, "cannot write " + path_ + ": " + std::strerror(errno), path_);
}

ChipLog::~ChipLog() {
    if (fd_ >= 0) ::close(fd_);
}

void ChipLog::append(const ChipRecord& record) {
    const std::string line = record_json(record).dump() + "\n";
    const std::lock_guard lock(mutex_);
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fdatasync(fd_) != 0)
        throw Failure(FailureKind::file, "cannot write " + path_ + ": " + std::strerror(errno), path_);
}

LogLines read_chip_log(const std::string& text) {
    LogLines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_object() && record.contains("outcome") && record.contains("port") && record.contains("time"))
            lines.records.push_back(std::move(record));
        else ++lines.skipped;
    }
    return lines;
}

}  // namespace cobaltine::cli
