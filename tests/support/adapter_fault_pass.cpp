#include "support/adapter_fault_pass.hpp"

#include <cstdio>
#include <stdexcept>

#include "support/command_process.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {

namespace {

std::string port_of(const AdapterFaultPass& pass, const std::string& image_path) {
    char faults[64];
    std::snprintf(faults, sizeof faults, "%llu:%.6g", static_cast<unsigned long long>(pass.fault_seed),
                  pass.fault_rate);
    std::string port = pass.adapter + ":model,chip=" + pass.type;
    if (!image_path.empty()) port += ",image=" + image_path;
    return port + ",faults=" + faults;
}

}  // namespace

std::string adapter_fault_text(const AdapterFaultPass& pass) {
    return std::string(command_name(pass.command)) + " " + pass.type + " -p " + port_of(pass, "");
}

NoiseResult run_adapter_fault_pass(const AdapterFaultPass& pass) {
    TempDir dir("cobaltine-adapter-faults");
    dir.write("chip.bin", pass.chip);
    if (!pass.image.empty()) dir.write("image.bin", pass.image);
    std::vector<std::string> args{std::string(command_name(pass.command))};
    if (pass.command == PassCommand::read) args.push_back(dir.file("out.bin"));
    if (pass.command == PassCommand::program || pass.command == PassCommand::verify)
        args.push_back(dir.file("image.bin"));
    args.insert(args.end(), {"-p", port_of(pass, dir.file("chip.bin")), "-t", pass.type, "-q"});
    if (pass.command != PassCommand::erase) args.push_back("--json");
    if (pass.command == PassCommand::verify) args.push_back("--all");
    // COM1 and COM2 lead nowhere of this machine's; the locks go to the pass's folder.
    const std::vector<std::pair<std::string, std::string>> environment{
        {"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}, {"COBALTINE_LOCK_DIR", dir.str()}};

    PassEvidence evidence;
    evidence.command = pass.command;
    evidence.chip_before = pass.chip;
    evidence.image = pass.image;
    NoiseResult result;
    {
        CommandProcess program(std::string(COBALTINE_BIN_DIR) + "/cobaltine", args, environment);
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
    evidence.chip_after = dir.read("chip.bin");
    if (dir.exists("out.bin")) evidence.written = dir.read("out.bin");
    result.verdict = judge(evidence);
    return result;
}

}  // namespace cobaltine::testing
