#pragma once
// SIGTERM, SIGINT and SIGHUP end the simulated box. They are blocked except inside the
// server's one wait (ppoll with unblocked_mask()), so none is missed between a check and
// the wait.
#include <signal.h>

namespace cobaltine::avrbox {

void prepare_termination_signals();  // throws std::system_error
// The signal that arrived, or 0.
int termination_signal();
const sigset_t* unblocked_mask();

}  // namespace cobaltine::avrbox
