#pragma once
// A file descriptor owned: closed when its owner goes, moved but never copied. close() is
// for owners that must know whether the close succeeded (a file being committed).
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace cobaltine {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Gives the descriptor up to a new owner, unclosed.
    int release() { return std::exchange(fd_, -1); }
    // Closes what it holds and takes fd (-1: nothing).
    void reset(int fd = -1) {
        // Not retried: the descriptor is gone even when close reports EINTR.
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes it now: 0, or the errno of a close that failed.
    int close() {
        const int fd = std::exchange(fd_, -1);
        if (fd < 0 || ::close(fd) == 0) return 0;
        return errno;
    }

private:
    int fd_ = -1;
};

}  // namespace cobaltine
