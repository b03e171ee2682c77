// The answer wait on its own, so that a device pass reaches the port and the clock and no
// screen.
#include <chrono>
#include <string>

#include "app/link_basics.hpp"
#include "services/clock.hpp"
#include "services/serial_port.hpp"

namespace cobaltine {

namespace {

// An answer that takes longer than this lets the screen catch up first: coalesced refreshes
// may still hold back what the command drew just before it sent the command.
constexpr std::chrono::milliseconds display_catch_up{40};

}  // namespace

int ReceiveByte(SerialPort& port, Clock& clock, const std::function<void()>& catch_up) {
    return ReceiveAnswer(port, clock, catch_up).value;
}

Answer ReceiveAnswer(SerialPort& port, Clock& clock, const std::function<void()>& catch_up) {
    const Instant now = clock.now();
    const Instant deadline = now + answer_limit;
    // The wait looks first: a byte already waiting ends it at once. Everything waiting when
    // it ends goes in one read; only the first byte is the answer.
    std::string bytes = port.take_waiting(now + display_catch_up);
    if (bytes.empty()) {
        if (catch_up) catch_up();
        bytes = port.take_waiting(deadline);
    }
    if (bytes.empty()) return {no_answer, false};
    return {static_cast<unsigned char>(bytes.front()), bytes.size() > 1};
}

}  // namespace cobaltine
