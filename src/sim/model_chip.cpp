#include "sim/model_chip.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace cobaltine::adapter {

ModelChip::ModelChip(std::string_view chip_options) : socket_(box::parse_box_options(chip_options), std::nullopt) {
    const box::BoxOptions options = box::parse_box_options(chip_options);
    if (!options.image.empty()) hold_image(options.image);
}

ModelChip::~ModelChip() {
    if (lock_fd_ >= 0) ::close(lock_fd_);  // the lock goes with it
}

void ModelChip::hold_image(const std::string& path) {
    lock_fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock_fd_ < 0) return;  // no file yet (an empty socket): nothing to hold
    int rc;
    do {
        rc = ::flock(lock_fd_, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0 && errno == EWOULDBLOCK) {
        ::close(lock_fd_);
        lock_fd_ = -1;
        image_in_use_ = path;
    }
}

}  // namespace cobaltine::adapter
