#pragma once
// The box's firmware: the byte protocol of the serial link carried out on the chip model.
// Pure: bytes come in with the time they were handed to the line, answers go out through a
// sink with the time they are complete at the PC's end, and nothing here touches a
// descriptor or a clock.
//
// Commands: "F" answers the version text; "N" answers "N"; "T" mode sets the addressing
// (00h one-byte, 01h two-byte, other values keep it); "C" select keeps the device-select
// byte; "R" address answers the byte read (FFh when the chip does not acknowledge); "W"
// address data writes, polls the chip until its write cycle is over, reads the cell back
// and answers that byte. The address is the low byte, then in two-byte mode the high byte.
// One-byte mode puts the last "C" byte on I2C as device select (block bits in it) and the
// low byte as word address; two-byte mode selects A0h with the word address high, low.
// A byte that starts no command is ignored.
//
// Timing model (timing=wire):
//   - a byte takes 10 bits at 9600 baud on each line (1.0417 ms); the PC's bytes are
//     serialised: arrival = max(sent, previous arrival) + 1 byte time (the stop bit is in);
//   - a command is carried out once its last byte is in and the previous one is done;
//   - I2C runs at 100 kHz: START 1 bit, each byte 9 bits (8 + acknowledge), STOP 1 bit;
//   - a write cycle keeps the chip busy for its type's time (5 ms, 4 ms on the 24C00);
//     the box polls with START + select (10 bits each), at most max_write_polls times, then gives FFh;
//   - answer bytes leave one after another as soon as the command is done.
// timing=fast makes every one of these zero.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "box/core/box_options.hpp"
#include "box/core/chip_model.hpp"
#include "services/clock.hpp"

namespace cobaltine::box {

inline constexpr Duration wire_byte_time{1'041'667};                     // 10 bits at 9600 baud
inline constexpr Duration i2c_bit_time = std::chrono::microseconds(10);  // 100 kHz
inline constexpr int max_write_polls = 200;                              // 20 ms of polling: four write cycles

class BoxEngine {
public:
    struct Sinks {
        std::function<void(std::uint8_t byte, Instant at)> answer;  // at: complete at the PC
        std::function<void(const std::string& line)> log;           // one log line, no line end
    };

    // contents: the chip's cells (ignored without a chip). started: the time 0 of the log.
    BoxEngine(const BoxOptions& options, std::vector<std::uint8_t> contents, Instant started, Sinks sinks);

    // One byte from the PC, handed to the line at sent (not earlier than the previous one).
    void receive(std::uint8_t byte, Instant sent);

    // When the last byte received so far is in; the line is free for the next one then.
    Instant last_arrival() const { return last_arrival_; }
    Duration byte_time() const { return byte_time_; }
    ChipModel* chip() { return chip_ ? &*chip_ : nullptr; }
    const ChipModel* chip() const { return chip_ ? &*chip_ : nullptr; }

private:
    class Bus;
    void carry_out(Instant at);
    std::string read_command(Bus& bus);
    std::string write_command(Bus& bus);
    std::uint8_t random_read(Bus& bus, bool selected);
    std::uint8_t select_byte() const;
    void send_word_address(Bus& bus);
    std::uint8_t mangle_if_flaky(std::uint8_t value);

    BoxOptions options_;
    std::optional<ChipModel> chip_;
    Instant started_;
    Sinks sinks_;
    Duration byte_time_;
    Duration bit_time_;

    bool two_byte_mode_ = false;
    std::uint8_t select_ = 0xA0;
    std::size_t commands_done_ = 0;
    std::size_t stray_left_;
    std::map<std::uint32_t, unsigned> flaky_left_;

    std::string pending_;  // bytes of the command being received
    Instant last_arrival_{Instant::min()};
    Instant idle_at_{Instant::min()};       // the box is done with the previous command
    Instant line_free_at_{Instant::min()};  // the answer line is free
};

}  // namespace cobaltine::box
