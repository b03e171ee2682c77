#pragma once
// cobaltine-avr-box, the firmware in simulation, as a separate process on a pseudo-terminal,
// started and stopped like the emulator's BoxServerProcess. Tests that need it skip when
// this build has none (no AVR toolchain or no libsimavr).
#include <sys/types.h>

#include <chrono>
#include <string>

namespace cobaltine::testing {

std::string avr_box_program();
bool avr_box_available();

class AvrBoxProcess {
public:
    // options: the box options ("chip=24c16,timing=fast"). Throws std::runtime_error when
    // the box does not come up within the time-out.
    explicit AvrBoxProcess(const std::string& options = {},
                           std::chrono::milliseconds startup_timeout = std::chrono::seconds(10));
    ~AvrBoxProcess();
    AvrBoxProcess(const AvrBoxProcess&) = delete;
    AvrBoxProcess& operator=(const AvrBoxProcess&) = delete;

    const std::string& slave_path() const { return slave_path_; }
    // Sends SIGTERM and waits; the exit status as waitpid gives it. Later calls return it again.
    int stop();

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    int status_ = -1;
    std::string slave_path_;
};

}  // namespace cobaltine::testing
