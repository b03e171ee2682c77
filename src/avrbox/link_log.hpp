#pragma once
// The box log of the simulated box, in the emulator's format (sim/box_log.hpp), built
// from what crosses the line: the PC's bytes are cut into commands by the same rules as the
// firmware's (the command letter and the mode fix the length; on the fast link the frame's
// first bytes), and the firmware's bytes that follow a command are its answer. A line is
// written once its answer is whole, at the next command, or when the firmware has gone idle
// (the text of "F" has no fixed length). A partial frame that the firmware drops after the
// frame gap is written as it came, with no answer.
#include <cstdint>
#include <optional>
#include <string>

#include "services/clock.hpp"
#include "sim/box_log.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::avrbox {

class LinkLog {
public:
    explicit LinkLog(const std::string& path) : log_(path) {}

    // A byte from the PC, whole in the UART at since_start; fast: the firmware is on the fast
    // link (it also comes back from it by itself when the PC stays away).
    void from_pc(std::uint8_t byte, Duration since_start, bool fast);
    // A byte from the firmware, whole at the PC at since_start.
    void from_box(std::uint8_t byte, Duration since_start);
    // The firmware waits for the next command: what it answered so far is all.
    void settle();

private:
    void finish();
    void write_pending();
    std::size_t pending_length() const;
    std::optional<std::size_t> answer_length() const;

    sim::BoxLog log_;
    std::uint8_t mode_ = wire::one_byte_mode;  // of the last "T" or "X" taken
    bool fast_ = false;                        // the framing of the command being received
    std::string pending_;                      // the command being received
    Duration pending_at_{0};
    Duration last_byte_at_{0};
    bool refused_enter_ = false;
    bool framed_plain_ = false;  // the box serves frames at 9600  // bytes are dropped until the line is quiet
    struct Open {
        std::string command;
        std::string answer;
        std::optional<std::size_t> answer_length;  // nullopt: until the firmware idles
        bool refusable;                            // a '?' alone is the whole answer
        Duration at;
    };
    std::optional<Open> open_;  // carried out, answer not complete yet
};

}  // namespace cobaltine::avrbox
