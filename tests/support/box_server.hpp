#pragma once
// A box program as a separate process on a pseudo-terminal, for end-to-end tests: the
// emulator (cobaltine-box) or the firmware in simulation (cobaltine-avr-box), started with
// its options, known by the terminal path it prints first, stopped with SIGTERM (and
// waited for) when the helper goes out of scope.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cobaltine::testing {

// The program to start and its arguments before the options ("--firmware", "box.elf").
struct BoxProgram {
    std::string path;
    std::vector<std::string> arguments;
};

BoxProgram emulator_box();
BoxProgram avr_box();
// Tests of the simulated box skip when this build has none (no AVR toolchain or no libsimavr);
// in a build that has it they always run.
bool avr_box_available();

class BoxServerProcess {
public:
    // options: the box options ("chip=24c16,timing=fast"); link: a symlink path or empty.
    // Throws std::runtime_error when the box does not come up within the time-out.
    explicit BoxServerProcess(const std::string& options = {}, const std::string& link = {},
                              std::chrono::milliseconds startup_timeout = std::chrono::seconds(10))
        : BoxServerProcess(emulator_box(), options, link, startup_timeout) {}
    BoxServerProcess(const BoxProgram& program, const std::string& options, const std::string& link = {},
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
