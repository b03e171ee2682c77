#include "support/command_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include "support/test_state.hpp"

extern char** environ;

namespace cobaltine::testing {

namespace {

[[noreturn]] void fail_system(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

CommandProcess::CommandProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::pair<std::string, std::string>>& environment) {
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    variables[testing::state_home_variable] = testing::test_state_home();
    for (const auto& [name, value] : environment) variables[name] = value;
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : variables) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{program};
    arg_strings.insert(arg_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) fail_system("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (spawned != 0) {
        errno = spawned;
        fail_system("posix_spawn " + program);
    }
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) fail_system("pidfd_open");
}

CommandProcess::~CommandProcess() {
    if (!exited_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {pidfd_, out_fd_, err_fd_})
        if (fd >= 0) ::close(fd);
}

// One wait for output or the exit; false when the deadline passed first.
bool CommandProcess::pump(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {exited_ ? -1 : pidfd_, POLLIN, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready < 0) fail_system("poll");
    if (ready == 0) return false;
    char buffer[4096];
    int* fd_of[2] = {&out_fd_, &err_fd_};
    std::string* text_of[2] = {&outcome_.out, &outcome_.err};
    for (int i = 0; i < 2; ++i) {
        if (*fd_of[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::read(*fd_of[i], buffer, sizeof buffer);
        if (n > 0) {
            text_of[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(*fd_of[i]);
            *fd_of[i] = -1;
        }
    }
    if (!exited_ && (fds[2].revents & POLLIN)) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return true;
}

bool CommandProcess::wait_until(const std::function<bool(const std::string&, const std::string&)>& condition,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition(outcome_.out, outcome_.err)) {
        if (exited_ && out_fd_ < 0 && err_fd_ < 0) return false;
        if (!pump(deadline)) return false;
    }
    return true;
}

void CommandProcess::signal(int signal_number) {
    if (!exited_) ::kill(pid_, signal_number);
}

CommandOutcome CommandProcess::finish(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_ || out_fd_ >= 0 || err_fd_ >= 0)
        if (!pump(deadline)) throw std::runtime_error("the program did not end in time");
    return outcome_;
}

CommandOutcome run_command(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    return CommandProcess(program, arguments, environment).finish();
}

}  // namespace cobaltine::testing
