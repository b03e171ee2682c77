#pragma once
// The one way the program ends, whatever ends it: the report on the screen, every channel
// closed, and the exit status.
#include <exception>
#include <functional>

#include "services/failure.hpp"

namespace cobaltine {

class Console;
class Channels;

// Runs the program to its end. A Failure, and every other exception below it (the built-in
// box's image that cannot be written, memory running out), shows the failure report; Ctrl+C
// at line entry shows the break report; a termination signal shows none. Then every channel
// is closed. The exit status: 0, 1 after a failure, 130 after a break, 128 + the signal's
// number after a signal.
int RunToTheEnd(Console& console, Channels& channels, const std::function<void()>& program);

// What an exception that is not a Failure is reported as: "Out of memory" for memory,
// "Device I/O error" at the exception's own text for anything else.
Failure failure_of(const std::exception& exception);

}  // namespace cobaltine
