#pragma once
// The "ports" subcommand: where each port leads, and what the menu's probe and the firmware
// query find there.
#include <string>

#include "cli/port_target.hpp"

namespace cobaltine::cli {

enum class Found { unmapped, missing_device, no_controller, no_box, in_use, no_answer, box, direct_adapter };

struct PortFinding {
    std::string port;
    std::string mapping;  // "" when the port leads nowhere
    Found found = Found::unmapped;
    std::string firmware;    // printable; a direct adapter's name
    std::string detail;      // what the opening said
    bool fast_link = false;  // the box answered "N" with the fast link's hello
};

PortFinding survey_port(PortTarget& target);

std::string found_name(Found found);                   // for JSON: "box", "in_use", ...
std::string finding_text(const PortFinding& finding);  // for people
// A box or a direct adapter: something a pass can run on.
inline bool found_usable(const PortFinding& f) { return f.found == Found::box || f.found == Found::direct_adapter; }

}  // namespace cobaltine::cli
