#include "sim/model_chip.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace cobaltine::sim {

ModelChip::ModelChip(std::string_view chip_options) : socket_(parse_box_options(chip_options), std::nullopt) {
    const BoxOptions options = parse_box_options(chip_options);
    if (!options.image.empty()) hold_image(options.image);
}

ModelChip::~ModelChip() = default;  // the lock goes with its descriptor

void ModelChip::hold_image(const std::string& path) {
    lock_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lock_.is_open()) return;  // no file yet (an empty socket): nothing to hold
    int rc;
    do {
        rc = ::flock(lock_.get(), LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0 && errno == EWOULDBLOCK) {
        lock_.reset();
        image_in_use_ = path;
    }
}

}  // namespace cobaltine::sim
