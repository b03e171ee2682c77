#pragma once
// The command line's exit statuses (services/exit_status.hpp holds them with the menu's).
// Several ports end with the worst of theirs: the larger number.
#include "services/exit_status.hpp"

namespace cobaltine::cli {

using cobaltine::ExitStatus;
using enum cobaltine::ExitStatus;

// The command line's status for a failure of this kind.
constexpr ExitStatus exit_status_for(FailureKind kind) { return exit_status_of(kind).command_line; }

}  // namespace cobaltine::cli
