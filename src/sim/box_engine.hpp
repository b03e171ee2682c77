#pragma once
// The box's firmware: the byte protocol of the serial link carried out on the chip model.
// Pure: bytes come in with the time they were handed to the line, answers go out through a
// sink with the time they are complete at the PC's end, and nothing here touches a
// descriptor or a clock.
//
// Commands: "F" answers the version text; "N" answers "N"; "T" mode sets the addressing
// (00h one-byte, 01h two-byte, 03h wide, other values keep it); "C" select keeps the device-select
// byte; "R" address answers the byte read (FFh when the chip does not acknowledge); "W"
// address data writes, polls the chip until its write cycle is over, reads the cell back
// and answers that byte. The address is the low byte, then in two-byte mode the high byte.
// One-byte mode puts the last "C" byte on I2C as device select (block bits in it) and the
// low byte as word address; two-byte mode selects A0h with the word address high, low.
// A byte that starts no command is ignored.
//
// With the option fast the box also speaks the fast link (docs/fast-link.md): "N" answers
// the fast link's hello byte (F1h) in place of "N"; "X" rate mode answers "X" rate mode and
// their CRC, or '?' for a rate or mode it does not know (and then drops every byte until the
// line is quiet); once that answer has left, the box listens and answers at the
// rate, runs I2C at 400 kHz and takes the frames r, w, s and q (fast_frames.cpp) in the mode of
// the "X" (a third address byte in wide mode) until "q", or
// until a byte comes more than box_idle_limit_ms after the last valid frame: then it is
// plain at 9600 again.
//
// Timing model (timing=wire):
//   - a byte takes 10 bits at 9600 baud on each line (1.0417 ms); the PC's bytes are
//     serialised: arrival = max(sent, previous arrival) + 1 byte time (the stop bit is in);
//   - a command is carried out once its last byte is in and the previous one is done;
//   - I2C runs at 100 kHz: START 1 bit, each byte 9 bits (8 + acknowledge), STOP 1 bit;
//   - a write cycle keeps the chip busy for its type's time (5 ms, 4 ms on the 24C00);
//     the box polls with START + select (10 bits each), at most wire::max_write_polls times, then gives FFh;
//   - answer bytes leave one after another as soon as the command is done;
//   - in fast mode a byte takes 10 bits at the fast rate and an I2C bit 2.5 us; a frame's
//     reply streams: its echo leaves once the frame is in, each data byte once it is off the
//     bus, the CRC once the bus is done;
//   - a byte sent at another rate than the one the other side listens at is lost (a framing
//     error), both ways; a sender's rate of 0 means unknown, and the byte is taken. A box
//     without fast takes every byte and answers at rate 0: nothing of this is modelled.
// timing=fast makes every one of these times zero.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/clock.hpp"
#include "sim/box_options.hpp"
#include "sim/chip_model.hpp"
#include "sim/i2c_master.hpp"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::sim {

// 10 bits at the rate, to the nearest nanosecond.
constexpr Duration line_byte_time(std::uint32_t rate) {
    return Duration{(10'000'000'000LL + rate / 2) / static_cast<long long>(rate)};
}
// One clock of the I2C bus at its rate.
constexpr Duration bus_bit_time(std::uint32_t clock) { return Duration{1'000'000'000LL / clock}; }

inline constexpr Duration wire_byte_time = line_byte_time(wire::plain_line_rate);
inline constexpr Duration i2c_bit_time = bus_bit_time(wire::plain_bus_clock);
inline constexpr Duration fast_i2c_bit_time = bus_bit_time(wire::fast_bus_clock);

class BoxEngine {
public:
    struct Sinks {
        // at: complete at the PC; rate: the line rate it was sent at (0 without fast).
        std::function<void(std::uint8_t byte, Instant at, std::uint32_t rate)> answer;
        std::function<void(const std::string& line)> log;  // one log line, no line end
        std::function<void()> before_command = {};         // before each command or frame is carried out
    };

    // contents: the chip's cells (ignored without a chip). started: the time 0 of the log.
    BoxEngine(const BoxOptions& options, std::vector<std::uint8_t> contents, Instant started, Sinks sinks);

    // One byte from the PC, handed to the line at sent (not earlier than the previous one)
    // at sender_rate (0: unknown, taken at whatever rate the box listens at).
    void receive(std::uint8_t byte, Instant sent, std::uint32_t sender_rate = 0);

    // When the last byte received so far is in; the line is free for the next one then.
    Instant last_arrival() const { return last_arrival_; }
    // A byte's time on the line at the box's present rate, and at a given one (zero with
    // timing=fast).
    Duration byte_time() const { return byte_time_; }
    Duration byte_time_at(std::uint32_t rate) const;
    ChipModel* chip() { return chip_ ? &*chip_ : nullptr; }
    const ChipModel* chip() const { return chip_ ? &*chip_ : nullptr; }
    // Another chip in the socket, or none.
    void replace_chip(std::optional<ChipModel> chip) { chip_ = std::move(chip); }

private:
    // A change of the line the box makes once an answer has left: to fast mode after "X",
    // back to plain after "q", or a fresh start (power_on) in the middle of a reply.
    struct Switch {
        Instant at;
        bool fast;
        std::uint32_t rate;
        std::uint8_t mode;  // the addressing mode from then on
        bool power_on;
    };
    // An answer, each byte with the time it is ready to leave.
    struct Reply {
        std::string bytes;
        std::vector<Instant> ready;
        void put(std::uint8_t byte, Instant at) {
            bytes += static_cast<char>(byte);
            ready.push_back(at);
        }
    };

    void settle(Instant start);
    void apply(const Switch& change);
    void drop_partial_frame(Instant at);
    void take_command_byte(std::uint8_t byte);
    void take_frame_byte(std::uint8_t byte);
    void carry_out(Instant at);
    std::string read_command(I2cMaster& bus);
    std::string write_command(I2cMaster& bus);
    std::uint8_t random_read(I2cMaster& bus, bool selected);
    std::uint8_t select_byte() const;
    // The addressing mode as "T" or "X" set it: one-byte, two-byte or wide.
    std::uint8_t addressing_mode() const;
    void send_word_address(I2cMaster& bus);
    std::uint8_t flaky_read(std::uint32_t cell, std::uint8_t value);
    std::string enter_fast();
    // Counts the answer against drop and silent (which empty it) and adds the stray bytes.
    void answer_allowed(std::string& answer);
    // Sends bytes [0, count) of the reply (all when count is bigger); deliver false: the line
    // carries them but the PC gets nothing.
    void send_reply(const Reply& reply, std::size_t count, bool deliver = true);

    // Fast frames (fast_frames.cpp).
    void carry_out_frame(Instant at);
    bool frame_valid() const;
    void frame_read(I2cMaster& bus, Reply& reply);
    void frame_write(I2cMaster& bus, Reply& reply);
    void frame_status(I2cMaster& bus, Reply& reply);
    void send_frame_address(I2cMaster& bus, std::uint32_t address);
    void sequential_read(I2cMaster& bus, std::uint8_t select, unsigned count, Reply& reply);
    void send_frame_reply(Reply reply, bool valid, Instant at);

    BoxOptions options_;
    std::optional<ChipModel> chip_;
    Instant started_;
    Sinks sinks_;
    Duration byte_time_;
    Duration bit_time_;

    bool two_byte_mode_ = false;
    bool wide_select_ = false;  // wide mode: "C" gives the address bits above the two bytes
    std::uint8_t select_ = wire::select_base;
    std::size_t commands_done_ = 0;
    std::size_t stray_left_;
    std::size_t hellos_flipped_ = 0;
    std::map<std::uint32_t, unsigned> flaky_left_;

    std::string pending_;  // bytes of the command or frame being received
    Instant last_arrival_{Instant::min()};
    Instant idle_at_{Instant::min()};       // the box is done with the previous command
    Instant line_free_at_{Instant::min()};  // the answer line is free

    // The fast link.
    std::uint32_t rate_;
    bool fast_ = false;
    std::optional<Switch> switch_;  // made once its time has come
    Instant last_valid_{};          // the last valid frame, or the switch to fast mode
    std::size_t frames_taken_ = 0;
    std::uint8_t rate_code_ = 0;  // of the last enter
    bool refused_enter_ = false;  // bytes are dropped until the line is quiet
};

}  // namespace cobaltine::sim
