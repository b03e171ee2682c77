// The real program on a CH341A in the VM: dummy_hcd (full speed) and gadgetfs carry
// ch341a-gadget, the device model with a chip behind it, to the kernel's USB host side, and
// cobaltine finds it with libusb as it would find a board: --port ch341a.
//   vm-ch341a-cases
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "case_report.hpp"
#include "program_run.hpp"

extern char** environ;

namespace cobaltine::vm {
namespace {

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

constexpr std::chrono::seconds enumeration_limit{30};
constexpr const char* port = "ch341a";

std::string packets_said(const std::string& said) {
    const std::size_t after = said.find(" after ");
    if (after == std::string::npos) return "?";
    const std::size_t end = said.find(" packets", after);
    return said.substr(after + 7, end - after - 7);
}

int cases() {
    {
        Gadget gadget({"--chip", "24c02", "--image", "/tmp/c02.bin"});
        if (!CaseReport("cli-ch341a-enumerated")
                 .expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said()))
            return 1;
        every_pass("cli-ch341a-24c02", port, "24c02", 256, {.erase = true, .measure = true});
        measure("cli-ch341a-24c02.packets", packets_said(gadget.stop()));
    }
    {
        // A whole 24C256 programmed on one gadget and read back on the next: each pass's
        // packets are those its gadget served.
        const std::string image = pattern(32768, 5);
        write_file(image_file, image);
        std::remove("/tmp/c256.bin");
        CaseReport report("cli-ch341a-24c256");
        {
            Gadget gadget({"--chip", "24c256", "--image", "/tmp/c256.bin"});
            if (!report.expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said()))
                return 1;
            const Run program = cobaltine("program", port, "24c256", image_file);
            report.expect(program.status == 0, why("program", program));
            measure("cli-ch341a-24c256.program.ms", std::to_string(program.ms));
            measure("cli-ch341a-24c256.program.packets", packets_said(gadget.stop()));
        }
        Gadget gadget({"--chip", "24c256", "--image", "/tmp/c256.bin"});
        if (!report.expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said()))
            return 1;
        std::remove(read_file);
        const Run read = cobaltine("read", port, "24c256", read_file);
        report.expect(read.status == 0, why("read", read));
        report.expect(contents(read_file) == image, "read: the file differs from the image");
        measure("cli-ch341a-24c256.read.ms", std::to_string(read.ms));
        measure("cli-ch341a-24c256.read.packets", packets_said(gadget.stop()));
    }
    {
        // The board pulled out halfway through a read: the run fails as a lost line, no file.
        Gadget gadget({"--chip", "24c256", "--end-after", "20"});
        CaseReport report("cli-ch341a-unplugged-mid-read");
        if (!report.expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said()))
            return 1;
        std::remove(read_file);
        const Run read = cobaltine("read", port, "24c256", read_file);
        report.expect(read.status == 4, why("read", read));
        report.expect(read.err.find("Device I/O error") != std::string::npos, "said: " + read.err);
        report.expect(contents(read_file).empty(), "a file was written");
    }
    {
        CaseReport report("cli-ch341a-none-found");
        const Run read = cobaltine("read", port, "24c02", read_file);
        report.expect(read.status == 4, why("read", read));
        report.expect(read.err.find("Device unavailable") != std::string::npos, "said: " + read.err);
    }
    return 0;
}

}  // namespace
}  // namespace cobaltine::vm

int main() { return cobaltine::vm::cases(); }
