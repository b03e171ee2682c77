#pragma once
// ch341a-gadget run by a VM case: a child whose standard error is read through a pipe, to
// wait for what it says ("configured") and to learn how many packets it served.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace cobaltine::vm {

// How long the host may take to find a new gadget and configure it.
inline constexpr std::chrono::seconds enumeration_limit{30};

// ch341a-gadget as a child, its standard error read through a pipe.
class Gadget {
public:
    explicit Gadget(const std::vector<std::string>& arguments) {
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
        std::vector<std::string> words{"ch341a-gadget"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "ch341a-gadget", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[1]);
        said_fd_ = pipe_fds[0];
    }
    ~Gadget() {
        stop();
        if (said_fd_ >= 0) close(said_fd_);
    }
    Gadget(const Gadget&) = delete;
    Gadget& operator=(const Gadget&) = delete;

    // Blocks on the pipe until the gadget has said text, or the limit passed, or it ended.
    bool wait_for(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (said_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{said_fd_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[512];
            const ssize_t got = read(said_fd_, chunk, sizeof chunk);
            if (got <= 0) return said_.find(text) != std::string::npos;
            said_.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }
    // SIGTERM and waits; then everything it said.
    const std::string& stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            // Everything it said up to its end is in the pipe now.
            char chunk[512];
            for (ssize_t got; (got = read(said_fd_, chunk, sizeof chunk)) > 0;)
                said_.append(chunk, static_cast<std::size_t>(got));
            pid_ = -1;
        }
        return said_;
    }
    const std::string& said() const { return said_; }

private:
    pid_t pid_ = -1;
    int said_fd_ = -1;
    std::string said_;
};

// The packets a gadget says it served, from its last words ("... after N packets").
inline std::string packets_said(const std::string& said) {
    const std::size_t after = said.find(" after ");
    if (after == std::string::npos) return "?";
    const std::size_t end = said.find(" packets", after);
    return said.substr(after + 7, end - after - 7);
}

}  // namespace cobaltine::vm
