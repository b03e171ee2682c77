#pragma once
// Asking the box whether it is there, before a pass: "N", whose answer also tells whether the
// box speaks the fast link. One piece for the menu and the command line, each by its rule.
#include <cstdint>
#include <functional>

#include "app/device_types.hpp"
#include "services/clock.hpp"
#include "services/serial_port.hpp"

namespace cobaltine {

struct HandshakeRule {
    // The menu's rule (null): what waits unasked is dropped, "N" is asked once and its answer
    // taken. The command line's (its type): traffic of an earlier run is let pass until the
    // line is quiet, the type's addressing mode goes first, an answer with a byte late behind
    // it is asked again, and where the port may go fast a damaged hello is asked again.
    const DeviceTypeInfo* command_line_type = nullptr;
    std::uint32_t fast_line_rate = 0;  // the port's, 0: off
    // Runs before an answer wait that lasts longer than a screen refresh would. May be empty.
    std::function<void()> catch_up;
};

// The box's answer to "N", or no_answer.
int BoxHandshake(SerialPort& port, Clock& clock, const HandshakeRule& rule);

}  // namespace cobaltine
