#include "support/noise_pass.hpp"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {

namespace {

using namespace std::chrono_literals;

std::string bin(const std::string& program) { return std::string(COBALTINE_BIN_DIR) + "/" + program; }

// The proxy in front of the box; its first line is its terminal's path, then (with --echo)
// one line a fault.
class ProxyProcess {
public:
    ProxyProcess(const std::string& box_path, const NoisePass& pass, const std::string& log, bool echo) {
        std::vector<std::string> args{"--box", box_path, "--log", log, "--seed", std::to_string(pass.seed)};
        if (echo) args.push_back("--echo");
        args.insert(args.end(), pass.faults.begin(), pass.faults.end());
        process_.emplace(bin("cobaltine-noise-proxy"), args);
        const bool up = process_->wait_until(
            [this](const std::string& out, const std::string&) {
                const std::size_t end = out.find('\n');
                if (end == std::string::npos) return false;
                path_ = out.substr(0, end);
                return true;
            },
            10s);
        if (!up) throw std::runtime_error("cobaltine-noise-proxy did not come up");
    }
    ~ProxyProcess() {
        process_->signal(SIGTERM);
        try {
            process_->finish(5s);
        } catch (const std::exception&) {
        }
    }
    const std::string& path() const { return path_; }
    // Waits until the proxy has made this many faults; false at the deadline.
    bool wait_for_faults(std::size_t faults, std::chrono::milliseconds limit) {
        return process_->wait_until(
            [faults](const std::string& out, const std::string&) { return lines(out) >= faults + 1; }, limit);
    }

private:
    static std::size_t lines(const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    std::optional<CommandProcess> process_;
    std::string path_;
};

std::vector<std::string> arguments_of(const NoisePass& pass, const TempDir& dir, const std::string& port) {
    std::vector<std::string> args{std::string(command_name(pass.command))};
    if (pass.command == PassCommand::read) args.push_back(dir.file("out.bin"));
    if (pass.command == PassCommand::program || pass.command == PassCommand::verify)
        args.push_back(dir.file("image.bin"));
    args.insert(args.end(), {"-p", port + pass.port_options, "-t", pass.type, "-q"});
    if (pass.command != PassCommand::erase) args.push_back("--json");
    if (pass.command == PassCommand::verify) args.push_back("--all");
    return args;
}

}  // namespace

std::size_t type_size(const std::string& type) {
    const std::size_t kbits = std::stoul(type.substr(3));
    return kbits == 0 ? 16 : kbits * 128;
}

std::string pass_text(const NoisePass& pass) {
    std::string text = std::string(pass.over_bus   ? "bus"
                                   : pass.firmware ? "firmware"
                                                   : "emulator") +
                       " " + std::string(command_name(pass.command)) + " " + pass.type +
                       (pass.port_options.empty() ? "" : " " + pass.port_options.substr(1)) +
                       " seed=" + std::to_string(pass.seed);
    if (pass.kill_at_fault > 0) text += " killed-at-fault=" + std::to_string(pass.kill_at_fault);
    for (const std::string& f : pass.faults) text += " " + f;
    return text;
}

NoiseResult run_noise_pass(const NoisePass& pass) {
    TempDir dir("cobaltine-noise");
    dir.write("chip.bin", pass.chip);
    if (!pass.image.empty()) dir.write("image.bin", pass.image);
    const std::string chip_options = "chip=" + pass.type + ",image=" + dir.file("chip.bin");
    BoxProgram box_program = pass.firmware ? avr_box() : emulator_box();
    if (pass.over_bus) box_program.arguments.push_back("--i2c");
    const std::string box_options = pass.over_bus   ? "model," + chip_options
                                    : pass.firmware ? "timing=fast," + chip_options
                                                    : "fast,timing=fast," + chip_options;
    BoxServerProcess box(box_program, box_options);
    NoiseResult result;
    PassEvidence evidence;
    evidence.command = pass.command;
    evidence.chip_before = pass.chip;
    evidence.image = pass.image;
    {
        ProxyProcess proxy(box.slave_path(), pass, dir.file("faults.log"), pass.kill_at_fault > 0);
        // COM1 and COM2 lead nowhere of this machine's; the locks go to the test's folder.
        const std::vector<std::pair<std::string, std::string>> environment{
            {"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}, {"COBALTINE_LOCK_DIR", dir.str()}};
        const std::vector<std::string> args = arguments_of(pass, dir, proxy.path());
        if (pass.kill_at_fault > 0) {
            CommandProcess first(bin("cobaltine"), args, environment);
            proxy.wait_for_faults(static_cast<std::size_t>(pass.kill_at_fault), pass.deadline);
            first.signal(SIGKILL);
            first.finish(5s);
            std::filesystem::remove(dir.file("out.bin"));
        }
        CommandProcess program(bin("cobaltine"), args, environment);
        try {
            const CommandOutcome outcome = program.finish(pass.deadline);
            evidence.status = outcome.status;
            evidence.out = outcome.out;
            result.status = outcome.status;
            result.out = outcome.out;
            result.err = outcome.err;
        } catch (const std::runtime_error&) {
            evidence.hung = true;
        }
    }
    box.stop();
    evidence.chip_after = dir.read("chip.bin");
    if (dir.exists("out.bin")) evidence.written = dir.read("out.bin");
    result.verdict = judge(evidence);
    if (dir.exists("faults.log")) result.faults = dir.read("faults.log");
    return result;
}

}  // namespace cobaltine::testing
