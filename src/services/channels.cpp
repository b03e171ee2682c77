#include "services/channels.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <utility>

#include "services/descriptor.hpp"
#include "services/failure.hpp"
#include "services/file_errors.hpp"
#include "services/file_names.hpp"
#include "services/link_settings.hpp"

namespace cobaltine {

namespace {

// Which file a channel holds: the same file reached by two names is still the same file.
struct FileIdentity {
    std::string resolved;  // the real path (of the directory, when the file does not exist)
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool same_as(const FileIdentity& other) const {
        if (exists && other.exists) return device == other.device && inode == other.inode;
        return resolved == other.resolved;
    }
};

// Bytes go to memory while the channel is open; close writes them to the temporary made at
// open and renames it over the target, so the old target stays whole until then.
struct OutputFile {
    FileIdentity identity;
    std::string target;
    std::string temporary;
    int fd = -1;
    std::string bytes;
};

struct BinaryFile {
    FileIdentity identity;
    std::string bytes;
    std::size_t position = 0;
    bool at_end = false;
};

struct SerialChannel {
    std::unique_ptr<SerialPort> port;
};

using Slot = std::variant<std::monostate, OutputFile, BinaryFile, SerialChannel>;

constexpr std::size_t read_chunk = std::size_t{64} * 1024;

std::string channel_place(const char* what, int channel) {
    return std::string(what) + " on channel " + std::to_string(channel);
}

[[noreturn]] void fail_number(const std::string& place) {
    fail(FailureKind::file, failure_text::bad_file_name_or_number, place);
}

std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

FileIdentity identify(const std::string& path) {
    FileIdentity identity;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        identity.exists = true;
        identity.device = st.st_dev;
        identity.inode = st.st_ino;
        identity.resolved = real_path(path);
    } else {
        std::string directory = real_path(directory_of(path));
        if (directory.back() != '/') directory += '/';
        identity.resolved = directory + base_name_of(path);
    }
    return identity;
}

// The name rules, then the directory: a name whose directory is missing is "Path not found".
std::string checked_path(std::string_view name, const std::string& place) {
    if (auto problem = file_name_problem(name)) fail(FailureKind::file, *problem, place);
    std::string path = host_path(name);
    if (base_name_of(path).empty()) fail(FailureKind::file, failure_text::bad_file_name, place);
    struct stat st {};
    if (::stat(directory_of(path).c_str(), &st) != 0) fail_file(errno, place);
    if (!S_ISDIR(st.st_mode)) fail(FailureKind::file, failure_text::path_not_found, place);
    return path;
}

// Another program's lock on the file (POSIX record lock or flock) makes it unusable.
void fail_if_locked(int fd, bool for_writing, const std::string& place) {
    struct flock probe {};
    probe.l_type = for_writing ? F_WRLCK : F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        fail(FailureKind::in_use, failure_text::permission_denied, place);
    if (::flock(fd, (for_writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) fail(FailureKind::in_use, failure_text::permission_denied, place);
        return;
    }
    ::flock(fd, LOCK_UN);
}

// The file's bytes up to the limit.
std::string read_front(int fd, std::size_t limit, const std::string& place) {
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(std::min(static_cast<std::size_t>(st.st_size), limit));
    std::string chunk(std::min(read_chunk, limit), '\0');
    while (bytes.size() < limit) {
        const ssize_t got = ::read(fd, chunk.data(), std::min(chunk.size(), limit - bytes.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            fail_file(errno, place);
        }
        if (got == 0) break;
        bytes.append(chunk, 0, static_cast<std::size_t>(got));
    }
    return bytes;
}

// 0 when every byte went out, else the errno value.
int write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void discard(OutputFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    ::unlink(file.temporary.c_str());
}

// Writes the kept bytes into the temporary and makes them durable; 0 or the errno value.
int write_out(OutputFile& file) {
    if (const int error = write_whole(file.fd, file.bytes)) return error;
    if (::fsync(file.fd) != 0) return errno;
    const int fd = std::exchange(file.fd, -1);
    if (::close(fd) != 0) return errno;
    if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) return errno;
    return 0;
}

// Renames the written temporary over the target. Any failure removes the temporary, leaves
// the target as it was and is thrown.
void commit(OutputFile& file, const std::string& place) {
    if (const int error = write_out(file)) {
        discard(file);
        fail_file(error, place);
    }
    // The rename is made durable with its directory; losing that only loses the save.
    const int directory = ::open(directory_of(file.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

}  // namespace

struct Channels::State {
    explicit State(PortProvider& provider) : ports(provider) {}

    Slot& slot(int channel, const std::string& place) {
        if (channel < 1 || channel > count) fail_number(place);
        return slots[static_cast<std::size_t>(channel - 1)];
    }
    Slot& free_slot(int channel, const std::string& place) {
        Slot& s = slot(channel, place);
        if (!std::holds_alternative<std::monostate>(s)) fail(FailureKind::file, failure_text::file_already_open, place);
        return s;
    }
    template <typename Mode>
    Mode& open_as(int channel, const char* what) {
        const std::string place = channel_place(what, channel);
        Mode* mode = std::get_if<Mode>(&slot(channel, place));
        if (!mode) fail_number(place);
        return *mode;
    }

    void open_binary(int channel, std::string_view name, bool writable, std::size_t limit);
    void close(Slot& s, int channel);

    PortProvider& ports;
    std::array<Slot, count> slots;
};

Channels::Channels(PortProvider& ports) : state_(std::make_unique<State>(ports)) {}

Channels::~Channels() {
    // Ending without a close keeps every old file as it was.
    for (Slot& s : state_->slots) {
        if (auto* output = std::get_if<OutputFile>(&s)) discard(*output);
        if (auto* serial = std::get_if<SerialChannel>(&s)) {
            try {
                serial->port->close();
            } catch (...) {
            }
        }
    }
}

void Channels::open_output(int channel, std::string_view name) {
    const std::string place = channel_place("open for output", channel);
    Slot& s = state_->free_slot(channel, place);
    const std::string path = checked_path(name, place);

    OutputFile file;
    file.identity = identify(path);
    for (const Slot& other : state_->slots) {
        const FileIdentity* open_identity = nullptr;
        if (auto* o = std::get_if<OutputFile>(&other)) open_identity = &o->identity;
        if (auto* b = std::get_if<BinaryFile>(&other)) open_identity = &b->identity;
        if (open_identity && open_identity->same_as(file.identity))
            fail(FailureKind::file, failure_text::file_already_open, place);
    }

    mode_t mode = new_file_mode();
    if (file.identity.exists) {
        // The rename would replace even a read-only file: ask the file itself first.
        Descriptor existing(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (existing.get() < 0) fail_file(errno, place);
        struct stat st {};
        if (::fstat(existing.get(), &st) != 0) fail_file(errno, place);
        if (!S_ISREG(st.st_mode)) fail(FailureKind::file, failure_text::path_file_access_error, place);
        fail_if_locked(existing.get(), true, place);
        mode = st.st_mode & 07777;
        file.target = file.identity.resolved;  // through a symbolic link to the file itself
    } else {
        file.target = path;
    }

    std::string temporary = temporary_template(file.target);
    file.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (file.fd < 0) fail_file(errno, place);
    file.temporary = std::move(temporary);
    // Held until the rename: tells a run starting in the same folder that it is no leftover.
    ::flock(file.fd, LOCK_EX | LOCK_NB);
    if (::fchmod(file.fd, mode) != 0) {
        const int error = errno;
        discard(file);
        fail_file(error, place);
    }
    s = std::move(file);
}

void Channels::State::open_binary(int channel, std::string_view name, bool writable, std::size_t limit) {
    const std::string place = channel_place(writable ? "open binary" : "open binary read-only", channel);
    Slot& s = free_slot(channel, place);
    const std::string path = checked_path(name, place);

    const int flags = (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0 && errno == ENOENT && !writable) {
        // Opening a missing file for reading leaves an empty file of that name.
        const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created < 0 && errno != EEXIST) fail_file(errno, place);
        if (created >= 0) ::close(created);
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0) fail_file(errno, place);
    Descriptor file_fd(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0) fail_file(errno, place);
    if (!S_ISREG(st.st_mode)) fail(FailureKind::file, failure_text::path_file_access_error, place);
    fail_if_locked(fd, writable, place);

    BinaryFile file;
    file.bytes = read_front(fd, limit, place);
    file.identity = identify(path);
    s = std::move(file);
}

void Channels::open_binary(int channel, std::string_view name) { state_->open_binary(channel, name, true, SIZE_MAX); }

void Channels::open_binary_read_only(int channel, std::string_view name, std::size_t limit) {
    state_->open_binary(channel, name, false, limit);
}

void Channels::write(int channel, std::string_view bytes) {
    state_->open_as<OutputFile>(channel, "write").bytes.append(bytes);
}

char Channels::read_next_byte(int channel) {
    BinaryFile& file = state_->open_as<BinaryFile>(channel, "read next byte");
    if (file.position >= file.bytes.size()) {
        file.at_end = true;  // a short read, not a failure
        return '\0';
    }
    file.at_end = false;
    return file.bytes[file.position++];
}

bool Channels::at_end(int channel) const {
    const std::string place = channel_place("at end", channel);
    if (channel < 1 || channel > count) fail_number(place);
    const auto* file = std::get_if<BinaryFile>(&state_->slots[static_cast<std::size_t>(channel - 1)]);
    if (!file) fail_number(place);
    return file->at_end;
}

void Channels::State::close(Slot& s, int channel) {
    Slot closing = std::move(s);
    s = std::monostate{};  // the channel is free even when its close fails
    if (auto* output = std::get_if<OutputFile>(&closing)) commit(*output, channel_place("close", channel));
    if (auto* serial = std::get_if<SerialChannel>(&closing)) serial->port->close();
}

void Channels::close(int channel) { state_->close(state_->slot(channel, channel_place("close", channel)), channel); }

void Channels::abandon(int channel) {
    Slot& s = state_->slot(channel, channel_place("abandon", channel));
    if (auto* output = std::get_if<OutputFile>(&s)) {
        discard(*output);
        s = std::monostate{};
        return;
    }
    state_->close(s, channel);
}

void Channels::close_all() {
    std::exception_ptr first_failure;
    for (int channel = 1; channel <= count; ++channel) {
        try {
            close(channel);
        } catch (...) {
            if (!first_failure) first_failure = std::current_exception();
        }
    }
    ::sync();
    if (first_failure) std::rethrow_exception(first_failure);
}

bool Channels::is_open(int channel) const {
    if (channel < 1 || channel > count) return false;
    return !std::holds_alternative<std::monostate>(state_->slots[static_cast<std::size_t>(channel - 1)]);
}

void Channels::open_serial(std::string_view name_and_settings) {
    const std::string place = "open serial port";
    const std::size_t colon = name_and_settings.find(':');
    const std::string_view name = name_and_settings.substr(0, colon);
    const std::string_view settings =
        colon == std::string_view::npos ? std::string_view() : name_and_settings.substr(colon);
    int com = 0;
    if (name == "COM1") com = 1;
    if (name == "COM2") com = 2;
    if (com == 0) fail(FailureKind::unavailable, failure_text::bad_file_name, place);
    Slot& s = state_->free_slot(1, place);
    const LinkSettings parsed = parse_link_settings(settings);
    s = SerialChannel{state_->ports.open(com, parsed)};
}

SerialPort& Channels::serial() {
    auto* serial = std::get_if<SerialChannel>(&state_->slots[0]);
    if (!serial) fail_number("serial channel");
    return *serial->port;
}

bool Channels::serial_open() const { return std::holds_alternative<SerialChannel>(state_->slots[0]); }

void remove_stale_temporaries(std::string_view directory) {
    const std::string path(directory.empty() ? std::string_view(".") : directory);
    DIR* listing = ::opendir(path.c_str());
    if (!listing) return;
    const int dir_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_output_temporary(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A temporary that a live run still writes is locked; the lock of a killed run is gone.
        Descriptor temporary(::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (temporary.get() >= 0 && ::flock(temporary.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace cobaltine
