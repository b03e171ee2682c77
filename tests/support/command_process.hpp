#pragma once
// A program run as a script runs it: standard input from /dev/null, standard output and
// error taken through pipes, the exit status at the end. Every wait polls the pipes and a
// pidfd with the time that is left; a child still running at the end is killed.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cobaltine::testing {

struct CommandOutcome {
    int status = -1;  // the exit code; 128 + the signal when one ended it
    std::string out;
    std::string err;
};

class CommandProcess {
public:
    CommandProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~CommandProcess();
    CommandProcess(const CommandProcess&) = delete;
    CommandProcess& operator=(const CommandProcess&) = delete;

    // Takes output in until the condition holds on (out, err); false on time-out or exit.
    bool wait_until(const std::function<bool(const std::string& out, const std::string& err)>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void signal(int signal_number);
    // Waits for the end, all output taken in. Throws std::runtime_error on time-out.
    CommandOutcome finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    bool pump(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool exited_ = false;
    CommandOutcome outcome_;
};

// Runs to the end at once.
CommandOutcome run_command(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace cobaltine::testing
