#pragma once
// How the box cuts the PC's bytes into commands and frames: the command letter and the
// addressing mode fix the length. And which frames and enters a box carries out, and what it
// answers to an enter. Shared by the emulator, the box served over a direct adapter's bus and
// the log of the simulated box, which reads the firmware's line by the same rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/box_commands.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::sim {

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

// The chip address of a read or write frame: its address bytes (three in wide mode), high
// byte first.
constexpr std::uint32_t frame_address(std::string_view frame, std::uint8_t mode) {
    return wire::frame_address_of(frame, mode);
}

constexpr std::uint8_t frame_count_byte(std::string_view frame, std::uint8_t mode) {
    return static_cast<std::uint8_t>(frame[wire::frame_count_at(mode)]);
}

// Whether the box carries out a whole frame (its CRC included) in the mode the enter set: the
// CRC is right, a read stays inside its 256-byte block, a write fits the mode's limits. Any
// other is answered with frame_refused alone.
inline bool frame_acceptable(std::string_view frame, std::uint8_t mode) {
    const std::string_view body = frame.substr(0, frame.size() - wire::crc_length);
    const auto crc = static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame[frame.size() - 2]) << 8 |
                                                static_cast<std::uint8_t>(frame.back()));
    if (wire::crc16_of(body) != crc) return false;
    switch (static_cast<std::uint8_t>(frame[0])) {
    case wire::frame_read: {
        const unsigned count = wire::count_of(frame_count_byte(frame, mode));
        return (frame_address(frame, mode) % wire::block_size) + count <= wire::block_size;
    }
    case wire::frame_write: {
        const auto low = static_cast<std::uint8_t>(frame_address(frame, mode) & 0xFFU);
        return wire::write_fits(low, frame_count_byte(frame, mode), mode);
    }
    default: return true;
    }
}

// The box's answer to a whole enter "X" rate-code mode-byte: the enter and its CRC, or
// frame_refused alone for a rate code or mode byte it does not know.
inline std::string enter_reply(std::string_view enter) {
    const auto code = static_cast<std::uint8_t>(enter[1]);
    const auto mode = static_cast<std::uint8_t>(enter[2]);
    if (wire::frame_rate_of(code) == 0 || !wire::enter_mode(mode))
        return std::string(1, static_cast<char>(wire::frame_refused));
    return wire::enter_answer(enter);
}

}  // namespace cobaltine::sim
