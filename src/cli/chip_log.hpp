#pragma once
// The log of a production bench: one JSON line for each chip, appended and synced before the
// next chip starts, so that a returned board can be traced. A line cut short by a crash is
// ended before the next one goes on, and readers skip it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cobaltine::cli {

struct ChipRecord {
    std::string time;  // UTC, 2027-01-03T13:45:07Z
    std::string port;
    std::string command;  // program, erase, verify
    std::string type;
    std::string sha256;  // of the image as written (or compared)
    std::optional<std::uint64_t> serial;
    bool passed = false;
    std::string message;  // the outcome in words
    double seconds = 0;   // the chip's time, from the box's first byte to the end
    int retries = 0;
    int pages_written = 0;
    int pages_skipped = 0;
};

nlohmann::ordered_json record_json(const ChipRecord& record);
// The time as the log writes it.
std::string log_time_now();

class ChipLog {
public:
    // Throws Failure (file) when the file cannot be opened for appending.
    explicit ChipLog(std::string path);
    ~ChipLog();
    ChipLog(const ChipLog&) = delete;
    ChipLog& operator=(const ChipLog&) = delete;

    // One line, written in one call and synced. Throws Failure (file) when it cannot be.
    void append(const ChipRecord& record);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    std::mutex mutex_;
};

// The log's lines that are whole JSON objects; how many others were skipped.
struct LogLines {
    std::vector<nlohmann::json> records;
    std::size_t skipped = 0;
};
LogLines read_chip_log(const std::string& text);

}  // namespace cobaltine::cli
