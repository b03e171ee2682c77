#include "cli/image_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "formats/format_error.hpp"
#include "services/channels.hpp"
#include "services/file_names.hpp"

namespace cobaltine::cli {

namespace {

[[noreturn]] void problem(const std::string& path, const std::string& reason) {
    throw FileProblem(path + ": " + reason);
}

}  // namespace

std::string load_image(const std::string& path, formats::ImageFormat format, std::size_t size) {
    // Checked before reading: a FIFO would block the open, and a file far larger than any
    // image of the device would only fill memory.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) problem(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) problem(path, "not a regular file");
    try {
        formats::check_file_size(format, static_cast<std::size_t>(st.st_size), size);
        std::ifstream in(path, std::ios::binary);
        if (!in) problem(path, std::strerror(errno));
        std::ostringstream content;
        content << in.rdbuf();
        if (in.bad()) problem(path, "cannot be read");
        return formats::decode_image(format, content.str(), size).bytes;
    } catch (const formats::FormatError& e) {
        problem(path, e.what());
    }
}

ImageOutput::ImageOutput(std::string path) : path_(std::move(path)) {
    // As the menu's outputs: a killed run's leftover goes now, a live run's (locked) stays.
    remove_stale_temporaries(directory_of(path_));
    std::string name = temporary_template(path_);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) problem(path_, std::strerror(errno));
    // Held until the rename: tells a run starting in the same folder that it is no leftover.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    temporary_ = std::move(name);
}

ImageOutput::~ImageOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ImageOutput::commit(formats::ImageFormat format, const std::string& bytes) {
    const std::string text = formats::encode_image(format, bytes);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) problem(path_, std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
    // The file keeps the usual rights of a new file, not mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0) problem(path_, std::strerror(errno));
    // Renamed while still open, so its lock holds until it is the target.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) problem(path_, std::strerror(errno));
    temporary_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) problem(path_, std::strerror(errno));
}

}  // namespace cobaltine::cli
