#pragma once
// The serial lock-file convention that other serial programs keep: a file LCK..NAME in the
// lock folder (/var/lock, or COBALTINE_LOCK_DIR) names the program that uses the port by its
// PID, in ten ASCII characters and a line end. NAME is the device's path under /dev, with
// '/' as '_' (LCK..ttyUSB0, LCK..pts_3). The lock of a PID that no longer runs is stale and
// taken over. It matters since root is not stopped by the exclusive-open flag.
#include <sys/types.h>

#include <optional>
#include <string>

namespace cobaltine {

inline constexpr const char* lock_folder_variable = "COBALTINE_LOCK_DIR";
inline constexpr const char* default_lock_folder = "/var/lock";

std::string lock_folder();                                             // the variable, else /var/lock
std::string lock_file_path(const std::string& device_path);            // through links to the device
std::optional<pid_t> lock_file_owner(const std::string& device_path);  // -1: unreadable PID

// True when the lock file names another process that still runs (or cannot be read: it
// may be one being written).
bool locked_by_another(const std::string& device_path);

// The lock file of one open port: made when the folder is writable, removed on release.
class PortLockFile {
public:
    // nullopt when another process holds the lock. Without a writable folder nothing is made
    // and the result holds no file.
    static std::optional<PortLockFile> take(const std::string& device_path);

    PortLockFile(PortLockFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    PortLockFile& operator=(PortLockFile&& other) noexcept;
    PortLockFile(const PortLockFile&) = delete;
    PortLockFile& operator=(const PortLockFile&) = delete;
    ~PortLockFile() { release(); }

    void release();                                    // removes the file when it is still ours; idempotent
    const std::string& path() const { return path_; }  // empty: no file was made

private:
    explicit PortLockFile(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace cobaltine
