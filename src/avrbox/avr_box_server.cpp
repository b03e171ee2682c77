#include "avrbox/avr_box_server.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "box/server/terminal_rate.hpp"
#include "box/server/termination.hpp"

namespace cobaltine::avrbox {

namespace {

// How far the processor may run ahead of the wall clock: less than a byte time at the rate
// the firmware set (half of one at the fast rates, 80 cycles at 1 Mbaud), so that a byte from
// the PC is never due before the simulated present.
constexpr Cycle max_lookahead = 1'600;
// Unpaced, the slice between two looks at the descriptor: about ten byte times at the
// firmware's rate, and at least a millisecond (a reply's end is seen that soon).
constexpr Cycle min_unpaced_slice = 16'000;

using box::steady_now;

}  // namespace

AvrBoxServer::AvrBoxServer(const sim::BoxOptions& options, const std::string& firmware, bool paced)
    : paced_(paced),
      started_(steady_now()),
      origin_wall_(started_),
      box_(
          options, firmware,
          [this](std::uint8_t byte, Cycle arrived) { answers_.add(byte, paced_ ? wall_of(arrived) : Instant::min()); },
          [this](Cycle cycle) { return wall_of(cycle) - started_; }),
      first_cycle_(box_.cycle()) {
    origin_cycle_ = first_cycle_;
}

Instant AvrBoxServer::wall_of(Cycle cycle) const {
    return cycle >= origin_cycle_ ? origin_wall_ + cycles_to_duration(cycle - origin_cycle_)
                                  : origin_wall_ - cycles_to_duration(origin_cycle_ - cycle);
}

Cycle AvrBoxServer::cycle_at(Instant wall) const { return origin_cycle_ + duration_to_cycles(wall - origin_wall_); }

// Simulated time stood still while the firmware waited; it goes on from now.
void AvrBoxServer::rebase(Instant now) {
    origin_wall_ = now;
    origin_cycle_ = box_.cycle();
}

Cycle AvrBoxServer::lookahead() const { return std::min(max_lookahead, byte_cycles_at(box_.uart_rate()) / 2); }
Cycle AvrBoxServer::unpaced_slice() const { return std::max(min_unpaced_slice, 10 * byte_cycles_at(box_.uart_rate())); }

// Runs the processor up to the wall clock and a little beyond (paced), or one slice on.
void AvrBoxServer::run_slice() {
    const Instant ran_from = steady_now();
    box_.run_until(at_wall_pace() ? std::max(cycle_at(ran_from) + lookahead(), box_.cycle())
                                  : box_.cycle() + unpaced_slice());
    running_time_ += steady_now() - ran_from;
}

// Unpaced, a firmware that waits for the PC under a time limit of its own (the fast link's
// idle limit, a frame's gap) waits in wall time: running ahead would let the limit pass
// while the PC has not had the time to send.
void AvrBoxServer::hold_while_waiting(Instant now) {
    if (paced_) return;
    if (box_.idle() || box_.line_busy()) {
        holding_ = false;
    } else if (!holding_ && box_.mostly_asleep()) {
        holding_ = true;
        rebase(now);
    }
}

// When the loop has to look again without a byte from the PC: for the next slice, or the
// next answer due. Nothing when the firmware is idle and no answer waits.
std::optional<Instant> AvrBoxServer::next_wake(bool idle, Instant now) const {
    std::optional<Instant> wake;
    if (!idle) wake = at_wall_pace() ? wall_of(box_.cycle() - lookahead()) : now;
    if (const std::optional<Instant> due = answers_.next_due()) wake = wake ? std::min(*wake, *due) : *due;
    return wake;
}

void AvrBoxServer::take_input(int fd, Instant now) {
    std::array<char, 4096> chunk;
    const std::span<const char> got = box::read_available(fd, chunk);
    const Cycle sent = at_wall_pace() ? cycle_at(now) : box_.cycle();
    const std::uint32_t rate = box::terminal_line_rate(fd);
    const std::optional<std::uint32_t> pc_rate = rate != 0 ? std::optional(rate) : std::nullopt;
    for (const char byte : got) box_.receive(static_cast<std::uint8_t>(byte), sent, pc_rate);
}

int AvrBoxServer::serve(int fd) {
    while (box::termination_signal() == 0) {
        run_slice();
        Instant now = steady_now();
        hold_while_waiting(now);
        answers_.write_due(fd, now);
        const bool idle = box_.idle();
        const std::optional<Instant> wake = next_wake(idle, now);
        const box::LineWait woken = box::wait_for_line(fd, answers_, wake ? std::optional(*wake - now) : std::nullopt);
        if (woken == box::LineWait::interrupted) continue;
        now = steady_now();
        if (idle) rebase(now);
        if (woken == box::LineWait::readable) take_input(fd, now);
    }
    return box::termination_signal();
}

}  // namespace cobaltine::avrbox
