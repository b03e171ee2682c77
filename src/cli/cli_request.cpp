#include "cli/cli_request.hpp"

#include <algorithm>

namespace cobaltine::cli {

const std::vector<SubcommandInfo>& subcommands() {
    static const std::vector<SubcommandInfo> table{
        {Subcommand::read, "read", "read the device into FILE", true, true, true, false},
        {Subcommand::program, "program", "write FILE into the device, checking every byte", true, true, true, true},
        {Subcommand::verify, "verify", "compare the device with FILE, listing every difference", true, true, true,
         true},
        {Subcommand::erase, "erase", "write FFh into every cell, checking every byte", false, false, true, true},
        {Subcommand::blank, "blank", "check that every cell reads FFh", false, true, true, true},
        {Subcommand::dump, "dump", "show the device as a hex dump on standard output", false, false, true, false},
        {Subcommand::ports, "ports", "show where each port leads and what answers there", false, true, false, true},
        {Subcommand::info, "info", "show the box's firmware text and the type in use", false, false, true, true},
    };
    return table;
}

const SubcommandInfo& info_of(Subcommand command) {
    const auto& table = subcommands();
    return *std::find_if(table.begin(), table.end(),
                         [command](const SubcommandInfo& s) { return s.command == command; });
}

bool names_subcommand(std::string_view argument) {
    const auto& table = subcommands();
    return std::any_of(table.begin(), table.end(), [argument](const SubcommandInfo& s) { return s.name == argument; });
}

}  // namespace cobaltine::cli
