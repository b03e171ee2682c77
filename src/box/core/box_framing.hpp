#pragma once
// How the box cuts the PC's bytes into commands: the command letter and the addressing mode
// fix the length. Shared by the emulator and the log of the simulated box, which reads the
// firmware's line by the same rules.
#include <cstddef>
#include <cstdint>

namespace cobaltine::box {

inline constexpr std::uint8_t cmd_firmware = 'F';
inline constexpr std::uint8_t cmd_hardware = 'N';
inline constexpr std::uint8_t cmd_type = 'T';
inline constexpr std::uint8_t cmd_select = 'C';
inline constexpr std::uint8_t cmd_read = 'R';
inline constexpr std::uint8_t cmd_write = 'W';

// The bytes of the command that letter starts, the letter included; 0 when it starts none.
constexpr std::size_t command_length(std::uint8_t letter, bool two_byte_mode) {
    const std::size_t address = two_byte_mode ? 2 : 1;
    switch (letter) {
    case cmd_firmware:
    case cmd_hardware: return 1;
    case cmd_type:
    case cmd_select: return 2;
    case cmd_read: return 1 + address;
    case cmd_write: return 2 + address;
    default: return 0;
    }
}

}  // namespace cobaltine::box
