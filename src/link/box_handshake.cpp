#include "link/box_handshake.hpp"

#include <bit>
#include <chrono>
#include <string>

#include "app/addressing_mode.hpp"
#include "app/link_basics.hpp"
#include "link/pass_link.hpp"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

namespace {

struct Exchange {
    SerialPort& port;
    Clock& clock;
    const HandshakeRule& rule;

    void send(std::uint8_t byte) { SendByte(port, byte); }
    Answer answer() { return ReceiveAnswer(port, clock, rule.catch_up); }
    int receive() { return ReceiveByte(port, clock, rule.catch_up); }
};

// Traffic of an earlier run (a reply still on its way, an open box not yet plain again) is
// no answer: it is dropped until the line has been quiet as long as an open box takes to be
// plain by itself. A line that never goes quiet is given up on after a while.
void let_earlier_traffic_pass(Exchange& x) {
    if (!DiscardUnasked(x.port, x.clock)) return;
    const Instant give_up = x.clock.now() + std::chrono::milliseconds(4 * wire::surely_plain_ms);
    const std::chrono::milliseconds quiet{wire::surely_plain_ms};
    while (x.clock.now() < give_up && !x.port.take_waiting(x.clock.now() + quiet).empty()) {
    }
}

// Any answer to "N" is the box. An answer with more bytes with it or right behind it may be
// an earlier run's (a run killed while its reply was in the adapter): once they have passed,
// "N" is asked again. Taken as it stands, every answer after it would be the command's before.
int first_hardware_answer(Exchange& x) {
    x.send(wire::cmd_hardware);
    const Answer answer = x.answer();
    if (answer.value == no_answer) return no_answer;
    if (!answer.more && x.port.take_waiting(x.clock.now() + late_byte_settle).empty()) return answer.value;
    let_earlier_traffic_pass(x);
    x.send(wire::cmd_hardware);
    return x.receive();
}

// An answer one bit away from the hello is far likelier our box's hello damaged on the line
// than another box's answer, and taken as it stands it would put our box on the plain
// commands, which carry no check.
bool damaged_hello(int answer) {
    return answer != no_answer && std::popcount(static_cast<unsigned>(answer ^ wire::fast_link_hello)) == 1;
}

// Where the port may go fast, an answer that looks like a damaged hello is asked for again,
// until the hello comes, two answers agree (another box answers alike each time) or the
// answers run out. Any other answer is taken as it comes, so another box sees the menu's bytes.
int confirmed_hardware_answer(Exchange& x) {
    constexpr int most_asks = 4;
    int answer = first_hardware_answer(x);
    if (x.rule.fast_line_rate == 0) return answer;
    for (int asks = 1; asks < most_asks && damaged_hello(answer); ++asks) {
        x.send(wire::cmd_hardware);
        const Answer again = x.answer();
        if (again.more || again.value == no_answer || again.value == answer) break;
        answer = again.value;
    }
    return answer;
}

}  // namespace

int BoxHandshake(SerialPort& port, Clock& clock, const HandshakeRule& rule) {
    Exchange x{port, clock, rule};
    if (rule.command_line_type == nullptr) {
        DiscardUnasked(port, clock);  // never an answer to "N"
        x.send(wire::cmd_hardware);
        return x.receive();
    }
    let_earlier_traffic_pass(x);
    x.send(wire::cmd_type);
    x.send(addressing_mode_byte(rule.command_line_type->type));
    return confirmed_hardware_answer(x);
}

}  // namespace cobaltine
