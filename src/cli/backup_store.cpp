#include "cli/backup_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/checksums.hpp"
#include "cli/hex_text.hpp"
#include "cli/image_file.hpp"

namespace cobaltine::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t port_name_length = 40;

// A port as a part of a file name: "sim:chip=24c02,image=/x" gives "sim_chip_24c02_image__x".
std::string name_part(std::string_view text) {
    std::string part;
    for (const char c : text.substr(0, port_name_length))
        part += std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' ? c : '_';
    return part.empty() ? "port" : part;
}

// UTC to the millisecond, so that the names sort by time.
std::string time_part() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    char with_millis[40];
    std::snprintf(with_millis, sizeof with_millis, "%s.%03d", text, static_cast<int>(millis));
    return with_millis;
}

[[noreturn]] void problem(const std::string& path, int error) { throw FileProblem(path + ": " + std::strerror(error)); }

void write_synced(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) problem(path, errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            problem(path, error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        problem(path, error);
    }
    if (::close(fd) != 0) problem(path, errno);
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) problem(folder, errno);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) problem(folder, error);
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool is_backup(const fs::directory_entry& entry) {
    return entry.is_regular_file() && entry.path().extension() == ".bin";
}

// The backups' paths, newest first: their names begin with the time.
std::vector<fs::path> backups_in(const std::string& folder) {
    std::vector<fs::path> paths;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (is_backup(entry)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() > b.filename(); });
    return paths;
}

}  // namespace

std::optional<std::string> BackupStore::folder_of(const EnvironmentLookup& environment) {
    if (const auto state = environment("XDG_STATE_HOME"); state && !state->empty() && fs::path(*state).is_absolute())
        return (fs::path(*state) / "cobaltine" / "backups").string();
    if (const auto home = environment("HOME"); home && !home->empty())
        return (fs::path(*home) / ".local" / "state" / "cobaltine" / "backups").string();
    return std::nullopt;
}

std::string BackupStore::keep(std::string_view bytes, const std::string& port, std::string_view type,
                              const AddressRange& range, bool whole_chip) {
    const std::lock_guard lock(mutex_);
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) throw FileProblem(folder_ + ": " + error.message());
    std::string stem = time_part() + "-" + name_part(port) + "-" + name_part(type);
    if (!whole_chip) stem += "-at-" + address_text(range.first);
    std::string name = stem + ".bin";
    for (int n = 2; fs::exists(fs::path(folder_) / name); ++n) name = stem + "-" + std::to_string(n) + ".bin";
    std::string path = (fs::path(folder_) / name).string();
    write_synced(path + std::string(backup_checksum_suffix), sha256_of(bytes) + "  " + name + "\n");
    write_synced(path, bytes);
    sync_folder(folder_);
    return path;
}

std::vector<BackupEntry> BackupStore::list() const {
    std::vector<BackupEntry> entries;
    for (const fs::path& path : backups_in(folder_)) {
        BackupEntry entry{path.string(), 0, {}, false};
        std::error_code error;
        entry.size = fs::file_size(path, error);
        const std::string kept = read_whole(path.string() + std::string(backup_checksum_suffix));
        entry.sha256 = kept.substr(0, std::min<std::size_t>(kept.find(' '), 64));
        entry.intact = !entry.sha256.empty() && sha256_of(read_whole(path.string())) == entry.sha256;
        entries.push_back(entry);
    }
    return entries;
}

void BackupStore::prune() const {
    std::size_t count = 0;
    std::uintmax_t bytes = 0;
    for (const fs::path& path : backups_in(folder_)) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        ++count;
        bytes += size;
        // The newest always stays: it guards the write just made.
        if (count > 1 && (count > most_backups || bytes > most_backup_bytes)) {
            fs::remove(path, error);
            fs::remove(path.string() + std::string(backup_checksum_suffix), error);
        }
    }
}

}  // namespace cobaltine::cli
