#pragma once
// The fast link's frames as the host side builds and checks them: the CRC of a run of bytes,
// and a frame ended by its CRC. The firmware works the same CRC from its table in flash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/fast_link_wire.hpp"

namespace cobaltine::wire {

inline std::uint16_t crc16_of(std::string_view bytes) {
    std::uint16_t crc = 0;
    for (const char c : bytes) crc = crc16_update(crc, static_cast<std::uint8_t>(c));
    return crc;
}

// The bytes followed by their CRC, high byte first.
inline std::string with_crc(std::string bytes) {
    const std::uint16_t crc = crc16_of(bytes);
    bytes += static_cast<char>(crc >> 8U);
    bytes += static_cast<char>(crc & 0xFFU);
    return bytes;
}

// The length of the whole reply to the request whose first bytes are given (the letter of a
// leave or status; letter, address and count of a read or write) in the box's mode, when the
// box carries it out.
inline std::size_t reply_length(std::string_view request, std::uint8_t mode) {
    if (request.empty() || static_cast<std::uint8_t>(request[0]) == frame_leave) return 1 + crc_length;
    if (static_cast<std::uint8_t>(request[0]) == frame_status) return status_reply_length;
    const auto count_byte = static_cast<std::uint8_t>(request[frame_count_at(mode)]);
    const std::size_t count =
        static_cast<std::uint8_t>(request[0]) == frame_read ? count_of(count_byte) : write_count_of(count_byte, mode);
    return frame_header_length_in(mode) + count + crc_length;
}

// The box's answer to an enter: the enter itself and its CRC.
inline std::string enter_answer(std::string_view enter) { return with_crc(std::string(enter)); }

// The first bytes of a read or write frame and of its reply: letter, the address high byte
// first (its bits 23:16 first in wide mode), count byte. Without a mode: the form of one-byte
// and two-byte mode.
inline std::string frame_header(std::uint8_t letter, unsigned address, unsigned count,
                                std::uint8_t mode = one_byte_mode) {
    std::string header(1, static_cast<char>(letter));
    for (std::size_t byte = frame_address_length(mode); byte-- > 0;)
        header += static_cast<char>((address >> (8U * byte)) & 0xFFU);
    header += static_cast<char>(count_byte_of(count));
    return header;
}

// The chip address of a read or write frame or reply: its address bytes, high byte first.
constexpr std::uint32_t frame_address_of(std::string_view frame, std::uint8_t mode) {
    std::uint32_t address = 0;
    for (std::size_t i = 1; i <= frame_address_length(mode); ++i)
        address = address << 8U | static_cast<std::uint8_t>(frame[i]);
    return address;
}

}  // namespace cobaltine::wire
