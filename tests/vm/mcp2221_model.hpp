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
// The engine state byte (status byte 8, and byte 2 of the I2C answers) is 00h when idle,
// 25h after a select that was not acknowledged, 55h while read data waits to be collected.
// A read whose select was not acknowledged answers 40h with status 00h, state 25h.
#include <array>
#include <cstdint>
#include <vector>

#include "services/clock.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::vm {

inline constexpr std::size_t mcp2221_report = 64;
using Report = std::array<std::uint8_t, mcp2221_report>;

class Mcp2221Model {
public:
    Mcp2221Model(box::ChipModel* chip, Clock& clock) : chip_(chip), clock_(clock) {}
    void fit(box::ChipModel* chip) { chip_ = chip; }
    Report answer(const Report& command);

private:
    Report status(const Report& command);
    Report write(const Report& command, bool repeated_start, bool stop);
    Report read(const Report& command, bool repeated_start);
    Report get_data();
    Report gpio_get();
    bool start(std::uint8_t select);
    void stop();

    box::ChipModel* chip_;
    Clock& clock_;
    std::uint8_t state_ = 0x00;
    std::uint8_t divider_ = 0x76;  // 100 kHz at 12 MHz
    std::size_t requested_ = 0;
    std::size_t transferred_ = 0;
    std::uint8_t address_ = 0;
    bool transaction_open_ = false;  // a write without STOP left the bus held
    bool writing_ = false;           // data reports of a long write still to come
    bool acknowledged_ = true;
    std::vector<std::uint8_t> read_data_;
    std::size_t read_taken_ = 0;
};

}  // namespace cobaltine::vm
