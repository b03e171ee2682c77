#pragma once
// How the box cuts the PC's bytes into commands: the command letter and the addressing mode
// fix the length. Shared by the emulator and the log of the simulated box, which reads the
// firmware's line by the same rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::box {

// The bytes of the command that letter starts, the letter included; 0 when it starts none.
// "X" is a command only to a box that speaks the fast link.
constexpr std::size_t command_length(std::uint8_t letter, bool two_byte_mode, bool speaks_fast_link = false) {
    const std::size_t address = two_byte_mode ? 2 : 1;
    switch (letter) {
    case wire::cmd_firmware:
    case wire::cmd_hardware: return 1;
    case wire::cmd_type:
    case wire::cmd_select: return 2;
    case wire::cmd_read: return 1 + address;
    case wire::cmd_write: return 2 + address;
    case wire::cmd_enter_fast: return speaks_fast_link ? wire::enter_length : 0;
    default: return 0;
    }
}

// In fast mode: the length of the frame whose first bytes are given, its CRC included, in the
// mode the enter set (a read or write has a third address byte in wide mode); 0 when the first
// byte starts no frame, and frame_length_unknown while a write still lacks its count.
inline constexpr std::size_t frame_length_unknown = static_cast<std::size_t>(-1);
constexpr std::size_t fast_frame_length(std::string_view frame_so_far, std::uint8_t mode) {
    if (frame_so_far.empty()) return frame_length_unknown;
    const std::size_t header = wire::frame_header_length_in(mode);
    switch (static_cast<std::uint8_t>(frame_so_far[0])) {
    case wire::frame_read: return header + wire::crc_length;
    case wire::frame_leave:
    case wire::frame_status: return 1 + wire::crc_length;
    case wire::frame_write:
        if (frame_so_far.size() < header) return frame_length_unknown;
        return header +
               wire::write_count_of(static_cast<std::uint8_t>(frame_so_far[wire::frame_count_at(mode)]), mode) +
               wire::crc_length;
    default: return 0;
    }
}

}  // namespace cobaltine::box
