#include "cli/image_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "formats/format_error.hpp"
#include "services/channels.hpp"
#include "services/file_names.hpp"

namespace cobaltine::cli {

namespace {

[[noreturn]] void problem(const std::string& path, const std::string& reason) {
    throw FileProblem(path + ": " + reason);
}

// A BIN too large for the device may be a text image under a name that does not say so: it
// is read as far as the largest text image, to tell the user which it is.
bool may_be_text_image(formats::ImageFormat format, std::size_t file_bytes, std::size_t size) {
    using formats::ImageFormat;
    return format == ImageFormat::bin && file_bytes <= std::max(formats::largest_file(ImageFormat::ihex, size),
                                                                formats::largest_file(ImageFormat::srec, size));
}

// A file of nothing but record lines under a name that does not say its format is a text
// image: its characters, programmed as they are, would be no use on the chip.
void refuse_text_image(const std::string& path, std::string_view content) {
    const std::optional<formats::ImageFormat> records = formats::records_format(content);
    if (!records) return;
    const std::string name(formats::format_name(*records));
    problem(path, "the file holds only " + name + " record lines, not raw bytes: give --format " + name);
}

}  // namespace

std::string load_image(const std::string& path, formats::ImageFormat format, std::size_t size, FormatChoice choice) {
    return load_image_file(path, format, size, choice).bytes;
}

formats::DecodedImage load_image_file(const std::string& path, formats::ImageFormat format, std::size_t size,
                                      FormatChoice choice, std::istream* in, bool allow_unterminated) {
    if (path == standard_stream) {
        if (!in) problem(path, "no standard input");
        // Read no further than the largest image of the device and one byte more, to tell it.
        const std::size_t most = std::max(formats::largest_file(formats::ImageFormat::ihex, size),
                                          formats::largest_file(formats::ImageFormat::srec, size)) +
                                 1;
        std::string content(most, '\0');
        in->read(content.data(), static_cast<std::streamsize>(most));
        if (in->bad()) problem("standard input", "cannot be read");
        content.resize(static_cast<std::size_t>(in->gcount()));
        try {
            const bool looked_at_as_text =
                choice == FormatChoice::by_name && may_be_text_image(format, content.size(), size);
            if (!looked_at_as_text) formats::check_file_size(format, content.size(), size);
            if (looked_at_as_text) refuse_text_image("standard input", content);
            return formats::decode_image(format, content, size, allow_unterminated);
        } catch (const formats::FormatError& e) {
            problem("standard input", e.what());
        }
    }
    // Checked before reading: a FIFO would block the open, and a file far larger than any
    // image of the device would only fill memory.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) problem(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) problem(path, "not a regular file (give - to read standard input)");
    try {
        const auto file_bytes = static_cast<std::size_t>(st.st_size);
        const bool looked_at_as_text = choice == FormatChoice::by_name && may_be_text_image(format, file_bytes, size);
        if (!looked_at_as_text) formats::check_file_size(format, file_bytes, size);
        std::ifstream file(path, std::ios::binary);
        if (!file) problem(path, std::strerror(errno));
        std::ostringstream content;
        content << file.rdbuf();
        if (file.bad()) problem(path, "cannot be read");
        if (looked_at_as_text) refuse_text_image(path, content.str());
        return formats::decode_image(format, content.str(), size, allow_unterminated);
    } catch (const formats::FormatError& e) {
        problem(path, e.what());
    }
}

std::string link_target(const std::string& path) {
    constexpr int most_links = 40;  // as the kernel follows them
    std::filesystem::path at(path);
    for (int hop = 0; hop < most_links; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error))) return at.string();
        const std::filesystem::path next = std::filesystem::read_symlink(at, error);
        if (error) problem(path, error.message());
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    problem(path, std::strerror(ELOOP));
}

ImageOutput::ImageOutput(std::string path) : path_(std::move(path)) {
    // A FIFO or a device (/dev/stdout too, whatever it leads to) is written as it is.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) problem(path_, std::strerror(EISDIR));
        direct_ = true;
        return;
    }
    target_ = link_target(path_);
    // As the menu's outputs: a killed run's leftover goes now, a live run's (locked) stays.
    remove_stale_temporaries(directory_of(target_));
    std::string name = temporary_template(target_);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) problem(path_, std::strerror(errno));
    // Held until the rename: tells a run starting in the same folder that it is no leftover.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    temporary_ = std::move(name);
}

void ImageOutput::write_all(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) problem(path_, std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
}

ImageOutput::~ImageOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ImageOutput::commit(formats::ImageFormat format, std::string_view bytes, std::size_t base_address) {
    const std::string text = formats::encode_image(format, bytes, base_address);
    if (direct_) {
        // Opened only now: the reader of a FIFO sees nothing of a read that failed.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) problem(path_, std::strerror(errno));
        write_all(text);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) problem(path_, std::strerror(errno));
        return;
    }
    write_all(text);
    // The file keeps the usual rights of a new file, not mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0) problem(path_, std::strerror(errno));
    // Renamed while still open, so its lock holds until it is the target.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) problem(path_, std::strerror(errno));
    temporary_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) problem(path_, std::strerror(errno));
}

}  // namespace cobaltine::cli
