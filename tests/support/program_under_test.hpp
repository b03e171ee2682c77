#pragma once
// The real cobaltine in a pseudo-terminal, as the end-to-end tests start it: both ports
// mapped explicitly (never the machine's own serial devices), in a folder of the test's.
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_harness.hpp"

namespace cobaltine::e2e {

// An empty COMSPEC names no interpreter, so the program lists folders itself.
Options cobaltine_in(const std::string& folder, const std::string& com1, const std::string& com2 = "sim:absent",
                     std::vector<std::pair<std::string, std::string>> more_environment = {{"COMSPEC", ""}});

// The menu's prompt is waiting for a choice.
bool at_menu(const PtySession& p);

// Types Q at the menu and expects the program to end with status 0.
void quit_cleanly(PtySession& s);

}  // namespace cobaltine::e2e
