#pragma once
// A failure as the command line tells it: what happened, then where. The menu's texts stay
// the menu's; only a port held by another program is said plainly, whatever the system
// called it.
#include <string>

#include "services/failure.hpp"

namespace cobaltine::cli {

std::string failure_message(const Failure& failure);

}  // namespace cobaltine::cli
