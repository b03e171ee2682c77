#pragma once
// The descriptor side of a loop that serves a box: its one wait, reading what the program
// sent, and writing the answers as they fall due and the descriptor takes them. Both the
// emulator's server and the simulated box's run on these.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "services/clock.hpp"

namespace cobaltine::box {

// The wall clock as the box's time.
Instant steady_now();

// Answers wait for the time they are due at, then for room on the descriptor.
class AnswerQueue {
public:
    // rate: the line rate the byte was sent at (0: unknown).
    void add(std::uint8_t byte, Instant at, std::uint32_t rate = 0) { due_.push_back({byte, at, rate}); }
    // Passes on the answers due by now and writes what the descriptor takes (fd:
    // non-blocking), every due byte in one write. A byte sent at another rate than
    // listening_rate is lost, as a framing error is (0 on either side: no such check).
    // Throws std::system_error when the descriptor fails.
    void write_due(int fd, Instant now, std::uint32_t listening_rate = 0);
    // When the next answer waiting for its time is due; nothing when none waits.
    std::optional<Instant> next_due() const;
    // Due answers the descriptor has not taken yet: wait for room too.
    bool waiting_for_room() const { return !ready_.empty(); }

private:
    struct Due {
        std::uint8_t byte;
        Instant at;
        std::uint32_t rate;
    };
    std::deque<Due> due_;  // answers whose time has not come yet
    std::string ready_;    // answers whose time has come, not yet taken by the descriptor
};

enum class LineWait { interrupted, readable, other };

// Waits on fd for the program's bytes (and for room while answers wait to be written), at
// most timeout (nothing: no limit, a negative one counts as zero). The terminating signals
// get through only here (box/server/termination.hpp): interrupted when one did. Throws
// std::system_error when the wait fails or the line hung up.
LineWait wait_for_line(int fd, const AnswerQueue& answers, std::optional<Duration> timeout);

// What the descriptor holds, at most chunk's size; empty when it had nothing after all.
// Throws std::system_error when the descriptor fails.
std::span<const char> read_available(int fd, std::span<char> chunk);

}  // namespace cobaltine::box
