#pragma once
// The box emulator as a separate process on a pseudo-terminal, for end-to-end tests:
// started with its options, known by the terminal path it prints first, stopped with
// SIGTERM (and waited for) when the helper goes out of scope.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cobaltine::testing {

class BoxServerProcess {
public:
    // options: the box options ("chip=24c16,timing=fast"); link: a symlink path or empty.
    // Throws std::runtime_error when the emulator does not come up within the time-out.
    explicit BoxServerProcess(const std::string& options = {}, const std::string& link = {},
                              std::chrono::milliseconds startup_timeout = std::chrono::seconds(10));
    ~BoxServerProcess();
    BoxServerProcess(const BoxServerProcess&) = delete;
    BoxServerProcess& operator=(const BoxServerProcess&) = delete;

    const std::string& slave_path() const { return slave_path_; }
    pid_t pid() const { return pid_; }

    // Sends SIGTERM and waits; the exit status as waitpid gives it. Later calls return it again.
    int stop();

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    int status_ = -1;
    std::string slave_path_;
};

}  // namespace cobaltine::testing
