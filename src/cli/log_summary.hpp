#pragma once
// `cobaltine log FILE`: a --log summed up, chips passed and failed by port and by day. Lines
// that are not whole records (one a crash cut short) are skipped and counted.
#include "cli/cli_context.hpp"
#include "cli/cli_request.hpp"

namespace cobaltine::cli {

int run_log_summary(const CliRequest& request, CliContext& context);

}  // namespace cobaltine::cli
