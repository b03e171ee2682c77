#pragma once
// cobaltine-box's command line. Its switches are defined once, for CLI11: the parser, the
// help text and its messages all come from those definitions, the --i2c mappings from the
// adapter registry's bus rows, and the box options from their own table.
#include <string>
#include <variant>
#include <vector>

namespace cobaltine::box {

struct BoxArguments {
    std::string link;
    std::string i2c_device;
    std::string options_text;  // the box options, several arguments joined with commas
    bool help = false;
};

// Why the arguments do not parse ("unknown argument -x", "--link needs a path").
struct ArgumentsRefused {
    std::string message;
};

std::variant<BoxArguments, ArgumentsRefused> parse_box_arguments(const std::vector<std::string>& arguments);

// What --help prints.
std::string box_usage();

// Every switch the parser takes, each name on its own ("-h", "--help").
std::vector<std::string> box_switches();

}  // namespace cobaltine::box
