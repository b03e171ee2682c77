#include "support/box_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace cobaltine::testing {

BoxProgram emulator_box() { return {std::string(COBALTINE_BIN_DIR) + "/cobaltine-box", {}}; }

BoxProgram avr_box() { return {std::string(COBALTINE_BIN_DIR) + "/cobaltine-avr-box", {}}; }

#ifdef COBALTINE_AVR_BOX_BUILT
bool avr_box_available() { return true; }
#else
bool avr_box_available() { return ::access(avr_box().path.c_str(), X_OK) == 0; }
#endif

BoxServerProcess::BoxServerProcess(const BoxProgram& program, const std::string& options, const std::string& link,
                                   std::chrono::milliseconds startup_timeout) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    std::vector<std::string> args{program.path};
    args.insert(args.end(), program.arguments.begin(), program.arguments.end());
    if (!link.empty()) {
        args.push_back("--link");
        args.push_back(link);
    }
    if (!options.empty()) args.push_back(options);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    stdout_fd_ = out[0];
    if (spawned != 0) {
        ::close(stdout_fd_);
        throw std::runtime_error("cannot start " + args[0]);
    }

    // The first line is the terminal's path; nothing else comes on stdout.
    const auto deadline = std::chrono::steady_clock::now() + startup_timeout;
    std::string line;
    while (line.empty() || line.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watch{stdout_fd_, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&watch, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        char c = 0;
        if (ready <= 0 || ::read(stdout_fd_, &c, 1) != 1) {
            stop();
            ::close(stdout_fd_);
            throw std::runtime_error(program.path + " " + options + " did not come up");
        }
        line += c;
    }
    line.pop_back();
    slave_path_ = line;
}

BoxServerProcess::~BoxServerProcess() {
    stop();
    ::close(stdout_fd_);
}

int BoxServerProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    return status_;
}

}  // namespace cobaltine::testing
