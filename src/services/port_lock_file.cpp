#include "services/port_lock_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cobaltine {

namespace {

constexpr std::string_view device_folder = "/dev/";

std::string resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

bool runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// "%10d\n", as the convention writes it.
std::string pid_text(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

}  // namespace

std::string lock_folder() {
    const char* folder = std::getenv(lock_folder_variable);
    return folder && *folder ? folder : default_lock_folder;
}

std::string lock_file_path(const std::string& device_path) {
    std::string name = resolved(device_path);
    if (name.starts_with(device_folder)) name.erase(0, device_folder.size());
    else if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return lock_folder() + "/LCK.." + name;
}

std::optional<pid_t> lock_file_owner(const std::string& device_path) {
    const int fd = ::open(lock_file_path(device_path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char text[32] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return -1;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 0) return -1;
    return static_cast<pid_t>(pid);
}

bool locked_by_another(const std::string& device_path) {
    const auto owner = lock_file_owner(device_path);
    if (!owner) return false;
    if (*owner == -1) return true;
    return *owner != ::getpid() && runs(*owner);
}

std::optional<PortLockFile> PortLockFile::take(const std::string& device_path) {
    const std::string path = lock_file_path(device_path);
    // Twice at most: a stale file is removed once and the making tried again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            const std::string text = pid_text(::getpid());
            const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            if (!written) {
                ::unlink(path.c_str());
                return PortLockFile(std::string());
            }
            return PortLockFile(path);
        }
        if (errno != EEXIST) {
            // A folder that is missing or not writable: only the check is possible.
            if (locked_by_another(device_path)) return std::nullopt;
            return PortLockFile(std::string());
        }
        if (locked_by_another(device_path)) return std::nullopt;
        if (lock_file_owner(device_path) == ::getpid()) return PortLockFile(std::string());  // ours already
        ::unlink(path.c_str());  // stale: its program has gone
    }
    return std::nullopt;
}

PortLockFile& PortLockFile::operator=(PortLockFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void PortLockFile::release() {
    if (path_.empty()) return;
    // Only a file that still names this process is removed.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        char text[32] = {};
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got > 0 && std::strtol(text, nullptr, 10) == ::getpid()) ::unlink(path_.c_str());
    }
    path_.clear();
}

}  // namespace cobaltine
