#pragma once
// --repeat: each port's socket programs (erases, verifies) chip after chip, in a thread of
// its own. Where the transport sees the acknowledge (the fast link, a direct adapter) the
// run looks for a chip a few times a second and, once its work is done and reported, waits
// until it has been taken out; on the plain box, which cannot tell an empty socket from a
// blank chip, it asks for Enter between chips. Ctrl+C ends the run between two chips, or at
// the next address; a summary follows.
#include <memory>
#include <vector>

#include "cli/chip_run.hpp"
#include "cli/cli_context.hpp"
#include "cli/cli_request.hpp"
#include "cli/device_job.hpp"
#include "cli/port_target.hpp"

namespace cobaltine::cli {

int run_repeat(const CliRequest& request, const std::vector<std::unique_ptr<PortTarget>>& targets, const DeviceJob& job,
               ProductionRun& production, CliContext& context);

}  // namespace cobaltine::cli
