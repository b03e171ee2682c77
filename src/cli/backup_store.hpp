#pragma once
// The chip's old contents, kept before the command line writes over them: a BIN in the
// backups folder ($XDG_STATE_HOME/cobaltine/backups, else ~/.local/state/cobaltine/backups),
// named by the time, the port and the type (and the first address, for part of a chip), with
// its SHA-256 beside it in sha256sum's form. Each is written and synced before the write it
// guards. The oldest go once there are more than 200 or they take more than 64 MB.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/port_map.hpp"
#include "link/pass_link.hpp"

namespace cobaltine::cli {

inline constexpr std::size_t most_backups = 200;
inline constexpr std::uintmax_t most_backup_bytes = std::uintmax_t{64} * 1024 * 1024;
inline constexpr std::string_view backup_checksum_suffix = ".sha256";

struct BackupEntry {
    std::string path;
    std::uintmax_t size = 0;
    std::string sha256;   // as kept beside it; "" when that file is missing
    bool intact = false;  // the contents still have that SHA-256
};

class BackupStore {
public:
    explicit BackupStore(std::string folder) : folder_(std::move(folder)) {}
    // The folder the environment names; nullopt when it names none (neither variable set).
    static std::optional<std::string> folder_of(const EnvironmentLookup& environment);

    const std::string& folder() const { return folder_; }
    // Writes and syncs the backup of bytes, the chip's from range.first on; its path. Safe
    // from several ports' threads at once. Throws FileProblem.
    std::string keep(std::string_view bytes, const std::string& port, std::string_view type, const AddressRange& range,
                     bool whole_chip);
    std::vector<BackupEntry> list() const;  // newest first
    void prune() const;                     // the oldest beyond the limits go

private:
    std::string folder_;
    std::mutex mutex_;
};

}  // namespace cobaltine::cli
