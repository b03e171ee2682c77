#pragma once
// Serves the simulated box on a descriptor until a terminating signal arrives. Paced, the
// processor runs at 16 MHz of wall time (a little ahead, never behind by choice) and the
// firmware's bytes go out when their stop bit would be in; unpaced, it runs as fast as the
// host can and every byte goes out at once, while the line inside still runs at the
// firmware's rate in simulated time (but at the wall's pace while the firmware waits for
// the PC under a time limit of its own). Whenever the firmware sleeps with nothing under way
// the server blocks until the PC sends, and simulated time resumes from there. The PC's
// rate is read from the terminal with each chunk it sent.
#include <optional>
#include <string>

#include "avrbox/avr_box.hpp"
#include "box/server/line_io.hpp"

namespace cobaltine::avrbox {

class AvrBoxServer {
public:
    AvrBoxServer(const sim::BoxOptions& options, const std::string& firmware, bool paced);
    // fd: non-blocking. Returns the number of the signal that ended the serving. Throws
    // std::system_error when the descriptor fails, std::runtime_error when the firmware does.
    int serve(int fd);

    // For measurements: the cycles simulated and the wall time spent running them (the
    // waits for the PC left out).
    Cycle cycles_run() const { return box_.cycle() - first_cycle_; }
    Duration running_time() const { return running_time_; }

private:
    Instant wall_of(Cycle cycle) const;
    Cycle cycle_at(Instant wall) const;
    void rebase(Instant now);
    Cycle lookahead() const;
    Cycle unpaced_slice() const;
    bool at_wall_pace() const { return paced_ || holding_; }
    void run_slice();
    void hold_while_waiting(Instant now);
    std::optional<Instant> next_wake(bool idle, Instant now) const;
    void take_input(int fd, Instant now);

    bool paced_;
    bool holding_ = false;  // unpaced, but at the wall's pace while the firmware waits
    Instant started_;
    Instant origin_wall_;
    Cycle origin_cycle_ = 0;
    box::AnswerQueue answers_;
    AvrBox box_;
    Cycle first_cycle_;
    Duration running_time_{0};
};

}  // namespace cobaltine::avrbox
