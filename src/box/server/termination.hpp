#pragma once
// SIGTERM, SIGINT and SIGHUP end a box server. They are blocked except inside the serving
// loop's one wait (ppoll with unblocked_mask()), so none is missed between a check and the
// wait.
#include <signal.h>

namespace cobaltine::box {

// Blocks the signals and installs their handler. Throws std::system_error.
void prepare_termination_signals();
// The signal that arrived, or 0.
int termination_signal();
const sigset_t* unblocked_mask();

}  // namespace cobaltine::box
