#pragma once
// cobaltine detect on one port: the box's hardware check, the detection over its plain
// commands, and the report of the type or the candidates, each step with what it saw.
#include "cli/cli_context.hpp"
#include "cli/cli_request.hpp"
#include "cli/port_target.hpp"

namespace cobaltine::cli {

// 0: one type is left; 1: several (or none); or the status of what stopped the port.
int run_detect(const CliRequest& request, PortTarget& target, CliContext& context);

}  // namespace cobaltine::cli
