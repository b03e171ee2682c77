#pragma once
// SIGTERM, SIGHUP and SIGINT end the program cleanly: the handler only records the signal
// and writes to a self-pipe; every blocking wait also watches that pipe and throws
// Terminated, which unwinds to main() with every resource closed by its destructor.
namespace cobaltine {

void install_termination_handlers();
int termination_fd();        // readable once a terminating signal arrived; -1 before install
void throw_if_terminated();  // throws Terminated when a signal is pending

}  // namespace cobaltine
