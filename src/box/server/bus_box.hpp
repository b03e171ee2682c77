#pragma once
// The open box's protocol with the real chip on a direct adapter's bus: the plain commands go
// to the adapter's in-program box (adapter/adapter_port.hpp), which answers them over the bus;
// on top of it this box speaks the fast link as docs/fast-link.md states it. "N" answers the
// hello byte F1h; "X" rate mode answers the enter and its CRC (or '?', and then every byte is
// dropped until the line has been quiet for enter_refused_quiet_ms); then the box hears and
// answers at the rate and takes the frames r, w, s and q until "q", or until a byte comes more
// than box_idle_limit_ms after the last valid frame: then it is plain at 9600 again. A partial
// frame is dropped after a gap of frame_gap_ms. How the bytes are cut, which frames and
// enters are carried out and what an enter is answered are the emulator's own rules
// (sim/box_framing.hpp); the frames' work is i2c::EepromOnBus: reads cut to what the
// adapter takes, page writes with acknowledge polling, the read-back.
//
// Pure of descriptors: bytes come in with the time they were read and the rate the program
// had set then; answers go out through a sink, each with the rate the box sent it at. The
// box cannot hear a byte while the bus is busy, so a gap counts from the later of the last
// byte and the end of the last frame's work. The I2C clock is the adapter's own: Linux sets
// it for the adapter, not the program.
#include <cstdint>
#include <functional>
#include <string>

#include "adapters/registry/adapter_port.hpp"
#include "services/clock.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::box {

class BusBox {
public:
    using AnswerSink = std::function<void(std::uint8_t byte, std::uint32_t rate)>;

    BusBox(adapters::AdapterPort& port, AnswerSink answers);

    // One byte from the program, read at at (the clock of the port's adapter), sent at
    // sender_rate (0: unknown, taken at whatever rate the box listens at). Throws the Failure
    // of an adapter that went away.
    void receive(std::uint8_t byte, Instant at, std::uint32_t sender_rate = 0);

    // The rate the box listens and answers at.
    std::uint32_t rate() const { return rate_; }
    bool fast() const { return fast_; }

private:
    void settle(Instant at);
    void take_command_byte(std::uint8_t byte);
    void take_frame_byte(std::uint8_t byte);
    void enter(std::uint8_t code, std::uint8_t mode);
    void carry_out_frame();
    std::string frame_work(const std::string& frame);
    std::uint8_t chip_answers();
    void answer(const std::string& bytes);
    void become_plain();

    adapters::AdapterPort& port_;
    AnswerSink answers_;
    std::string pending_;  // the command or frame being received
    Instant last_arrival_{Instant::min()};
    Instant busy_until_{Instant::min()};  // the end of the last frame's work
    bool refused_enter_ = false;

    bool fast_ = false;
    std::uint32_t rate_ = wire::plain_line_rate;
    std::uint8_t rate_code_ = 0;  // of the last enter
    Instant last_valid_{};        // the last valid frame, or the enter
};

}  // namespace cobaltine::box
