#pragma once
// The command line: "cobaltine SUBCOMMAND [OPTIONS]" runs one device pass (or the port
// survey) on the same engine as the menu, with progress on standard error, the outcome on
// standard output and an exit status for scripts. Several --port run at once, one thread
// and one link each.
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_context.hpp"
#include "cli/cli_request.hpp"

namespace cobaltine::cli {

// True when the program's first argument starts a command line rather than the menu.
bool starts_command_line(std::string_view first_argument);

// The process's command line (argv[1] on): real environment, clocks, streams and Ctrl+C.
int run_command_line(int argc, const char* const* argv);

// The arguments with a context of the caller's.
int run_command_line(const std::vector<std::string>& arguments, CliContext& context);
int run_request(const CliRequest& request, CliContext& context);

}  // namespace cobaltine::cli
