#pragma once
// The command line run in the test's process: COM1 and COM2 lead nowhere unless the
// environment given maps them, every port runs on a virtual clock, and both outputs are kept.
// Tests that use it link cobaltine_cli.
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "services/clock.hpp"
#include "support/mapped_session.hpp"

namespace cobaltine::testing {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

inline CliRun run_cli(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment = {},
                      std::function<bool()> interrupted = {}) {
    environment.try_emplace("COBALTINE_COM1", "none");
    environment.try_emplace("COBALTINE_COM2", "none");
    std::ostringstream out;
    std::ostringstream err;
    cli::CliContext context{environment_of(std::move(environment)), [] { return std::make_unique<VirtualClock>(); },
                            out, err};
    if (interrupted) context.interrupted = std::move(interrupted);
    const int status = cli::run_command_line(arguments, context);
    return {status, out.str(), err.str()};
}

}  // namespace cobaltine::testing
