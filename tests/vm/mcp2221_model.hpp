#pragma once
// The MCP2221A's HID command set as Microchip's datasheet gives it, with a 24Cxx chip model
// on its I2C bus: one 64-byte output report in, one 64-byte input report out.
//   10h status/set parameters (cancel at byte 2 = 10h, speed at byte 3 = 20h, divider byte 4)
//   90h write, 92h write after repeated START, 94h write without STOP: length (16-bit, low
//       first) at 1-2, the 8-bit address at 3, up to 60 data bytes from 4; longer transfers
//       go on in further reports of the same command
//   91h read, 93h read after repeated START: length at 1-2, address at 3
//   40h get I2C data: status at 1 (41h: error), engine state at 2, count at 3 (127: error),
//       up to 60 bytes from 4
//   50h set GPIO, 51h get GPIO; anything else is echoed as done.
// The engine state byte (status byte 8, and byte 2 of the I2C answers: the state when the
// command came) is 00h when idle, 41h while a write's bytes go out on the bus, 43h when a long
// write waits for its next report, 45h after a write without STOP, 25h after a select that
// was not acknowledged. A read's data waits to be collected in 60-byte pieces: each "get I2C
// data" answer but the last says 54h (more to come), the last 55h.
// Strict as the chip is:
//   - it is a full-speed HID device: a command and its answer take a frame each, so commands
//     come at least usb_round_trip apart on the chip's own time (the model's "now");
//   - the engine takes time on the bus (9 clocks a byte at the divider's clock); a write or
//     read report that comes while it is still sending is answered 01h "busy" and dropped;
//   - a select that is not acknowledged ends the transfer (25h, status byte 20 bit 6 set);
//   - a data byte that is not acknowledged leaves the message unfinished and the engine stuck
//     (41h, bit 6 set): every I2C command is answered "busy" and a new speed is not set (21h)
//     until a cancel clears it, as hid-mcp2221 sends after a failed write.
#include <array>
#include <cstdint>
#include <vector>

#include "services/clock.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::vm {

inline constexpr std::size_t mcp2221_report = 64;
inline constexpr Duration usb_round_trip = std::chrono::milliseconds(2);
using Report = std::array<std::uint8_t, mcp2221_report>;

class Mcp2221Model {
public:
    Mcp2221Model(sim::ChipModel* chip, Clock& clock) : chip_(chip), clock_(clock) {}
    void fit(sim::ChipModel* chip) { chip_ = chip; }
    Report answer(const Report& command);

private:
    Report status(const Report& command);
    Report write(const Report& command, bool repeated_start, bool stop);
    Report read(const Report& command, bool repeated_start);
    Report get_data();
    Report gpio_get();
    bool start(std::uint8_t select);
    void stop(Instant at);
    bool sending() const { return now_ < engine_free_at_; }
    std::uint8_t engine_state() const;
    Report busy(const Report& command) const;
    void spend_bytes(std::size_t bytes);
    void data_not_acknowledged();

    sim::ChipModel* chip_;
    Clock& clock_;
    std::uint8_t state_ = 0x00;
    std::uint8_t divider_ = 0x76;  // 100 kHz at 12 MHz
    std::size_t requested_ = 0;
    std::size_t transferred_ = 0;
    std::uint8_t address_ = 0;
    bool transaction_open_ = false;  // a write without STOP left the bus held
    bool writing_ = false;           // data reports of a long write still to come
    bool acknowledged_ = true;
    bool stuck_ = false;  // a missing acknowledge: only a cancel frees the engine
    bool not_acknowledged_ = false;
    Instant engine_free_at_{};  // the bus carries the bytes taken until then
    Instant now_{};             // when the command being answered arrived
    bool answered_before_ = false;
    std::vector<std::uint8_t> read_data_;
    std::size_t read_taken_ = 0;
};

}  // namespace cobaltine::vm
