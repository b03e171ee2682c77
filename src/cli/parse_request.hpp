#pragma once
// The arguments after the program's name, understood. Help, a version request and every
// mistake end here with the text to print and the status to exit with.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_request.hpp"

namespace cobaltine::cli {

struct ParseEnd {
    int status;
    std::string out;  // for standard output (help)
    std::string err;  // for standard error (the mistake and a hint)
};

std::variant<CliRequest, ParseEnd> parse_request(const std::vector<std::string>& arguments);

// For a first argument that names no subcommand but is near one: the message that names it.
std::optional<std::string> mistyped_subcommand(std::string_view word);

}  // namespace cobaltine::cli
