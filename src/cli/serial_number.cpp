#include "cli/serial_number.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <vector>

#include "services/failure.hpp"

namespace cobaltine::cli {

namespace {

std::vector<std::string_view> fields_of(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        fields.push_back(text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
        if (colon == std::string_view::npos) return fields;
        from = colon + 1;
    }
}

std::optional<SerialFormat> format_named(std::string_view name) {
    if (name == "le") return SerialFormat::le;
    if (name == "be") return SerialFormat::be;
    if (name == "bcd") return SerialFormat::bcd;
    if (name == "dec") return SerialFormat::dec;
    if (name == "hex") return SerialFormat::hex;
    return std::nullopt;
}

// Decimal, or hexadecimal after 0x.
std::uint64_t number_of(std::string_view text, const char* what) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        fail_usage(std::string("--serial: ") + what + " is not a number: " + std::string(text));
    return value;
}

// Whether number < radix^digits, without overflow.
bool below_power(std::uint64_t number, std::uint64_t radix, std::uint32_t digits) {
    for (std::uint32_t i = 0; i < digits; ++i) {
        if (number == 0) return true;
        number /= radix;
    }
    return number == 0;
}

[[noreturn]] void fail_file(const std::string& text, const std::string& path) {
    throw Failure(FailureKind::file, text, path);
}

void sync_folder_of(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

SerialField parse_serial_field(std::string_view text) {
    std::vector<std::string_view> fields = fields_of(text);
    SerialField field;
    if (const auto format = format_named(fields.back()); format && fields.size() > 1) {
        field.format = *format;
        fields.pop_back();
    }
    if (fields.size() < 2 || fields.size() > 4)
        fail_usage("--serial takes ADDR:LEN[:START[:STEP]][:le|be|bcd|dec|hex], not " + std::string(text));
    const std::uint64_t address = number_of(fields[0], "ADDR");
    const std::uint64_t length = number_of(fields[1], "LEN");
    if (address > std::numeric_limits<std::uint32_t>::max()) fail_usage("--serial: ADDR is too large");
    if (length == 0 || length > 64) fail_usage("--serial: LEN is 1 to 64 bytes");
    field.address = static_cast<std::uint32_t>(address);
    field.length = static_cast<std::uint32_t>(length);
    if (fields.size() > 2) field.start = number_of(fields[2], "START");
    if (fields.size() > 3) field.step = number_of(fields[3], "STEP");
    if (field.step == 0) fail_usage("--serial: STEP 0 would give every chip the same number");
    return field;
}

std::optional<std::string> serial_bytes(const SerialField& field, std::uint64_t number) {
    const std::uint32_t n = field.length;
    std::string bytes(n, '\0');
    switch (field.format) {
    case SerialFormat::le:
    case SerialFormat::be: {
        if (!below_power(number, 256, n)) return std::nullopt;
        for (std::uint32_t i = 0; i < n && i < 8; ++i) {
            const auto byte = static_cast<char>((number >> (8 * i)) & 0xFF);
            bytes[field.format == SerialFormat::le ? i : n - 1 - i] = byte;
        }
        return bytes;
    }
    case SerialFormat::bcd: {
        if (!below_power(number, 100, n)) return std::nullopt;
        for (std::uint32_t i = 0; i < n; ++i, number /= 100)
            bytes[n - 1 - i] = static_cast<char>(((number % 100) / 10) << 4 | (number % 10));
        return bytes;
    }
    case SerialFormat::dec:
    case SerialFormat::hex: {
        const std::uint64_t radix = field.format == SerialFormat::dec ? 10 : 16;
        if (!below_power(number, radix, n)) return std::nullopt;
        for (std::uint32_t i = 0; i < n; ++i, number /= radix) bytes[n - 1 - i] = "0123456789ABCDEF"[number % radix];
        return bytes;
    }
    }
    return std::nullopt;
}

SerialCounter::SerialCounter(const SerialField& field, std::string path) : field_(field), path_(std::move(path)) {
    const std::string lock = path_ + ".lock";
    lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd_ < 0) fail_file("cannot open " + lock + ": " + std::strerror(errno), lock);
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd_);
        throw Failure(FailureKind::in_use, path_ + " is in use by another run", path_);
    }
    std::ifstream file(path_);
    if (!file) {
        if (std::filesystem::exists(path_)) fail_file("cannot read " + path_, path_);
        next_ = field_.start;
        return;
    }
    std::string text;
    std::getline(file, text);
    try {
        next_ = number_of(text, "the next number");
    } catch (const Failure&) {
        fail_file(path_ + " holds no next number", path_);
    }
}

SerialCounter::~SerialCounter() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::uint64_t SerialCounter::next() const {
    const std::lock_guard lock(mutex_);
    return next_;
}

bool SerialCounter::fits_ahead(int more) const {
    const std::lock_guard lock(mutex_);
    const auto most = std::numeric_limits<std::uint64_t>::max();
    const auto steps = static_cast<std::uint64_t>(more);
    if (steps > 0 && field_.step > (most - next_) / steps) return false;
    return serial_bytes(field_, next_ + field_.step * steps).has_value();
}

std::uint64_t SerialCounter::take() {
    const std::lock_guard lock(mutex_);
    const std::uint64_t number = next_;
    if (!serial_bytes(field_, number))
        throw Failure(
            FailureKind::usage,
            "serial number " + std::to_string(number) + " does not fit in " + std::to_string(field_.length) + " bytes",
            path_);
    if (number > std::numeric_limits<std::uint64_t>::max() - field_.step)
        throw Failure(FailureKind::usage, "serial numbers run out after " + std::to_string(number), path_);
    store(number + field_.step);
    next_ = number + field_.step;
    return number;
}

// Written beside the file, synced, then renamed over it and the folder synced: a reader
// finds the old number or the new one, never a part.
void SerialCounter::store(std::uint64_t next_number) {
    const std::string temporary = path_ + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail_file("cannot write " + temporary + ": " + std::strerror(errno), temporary);
    const std::string text = std::to_string(next_number) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool synced = written && ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        fail_file("cannot write " + path_ + ": " + std::strerror(errno), path_);
    }
    sync_folder_of(path_);
}

}  // namespace cobaltine::cli
