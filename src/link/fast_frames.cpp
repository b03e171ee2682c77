#include "link/fast_frames.hpp"

#include "wire/fast_link_wire.hpp"

namespace cobaltine {

namespace {

constexpr std::size_t header_length = 4;  // letter, high, low, count
constexpr std::size_t crc_length = 2;

char as_byte(unsigned value) { return static_cast<char>(static_cast<std::uint8_t>(value)); }

std::string with_crc(std::string bytes) {
    const std::uint16_t crc = frame_crc(bytes);
    bytes += as_byte(crc >> 8U);
    bytes += as_byte(crc);
    return bytes;
}

std::string header(std::uint8_t letter, int address, int count) {
    const auto a = static_cast<unsigned>(address);
    return {static_cast<char>(letter), as_byte(a >> 8U), as_byte(a),
            as_byte(wire::count_byte_of(static_cast<unsigned>(count)))};
}

}  // namespace

std::uint16_t frame_crc(std::string_view bytes) {
    std::uint16_t crc = 0;
    for (char c : bytes) crc = wire::crc16_update(crc, static_cast<std::uint8_t>(c));
    return crc;
}

std::string read_frame(int address, int count) { return with_crc(header(wire::frame_read, address, count)); }

std::string write_frame(int address, std::string_view data) {
    return with_crc(header(wire::frame_write, address, static_cast<int>(data.size())) + std::string(data));
}

std::string leave_frame() { return with_crc(std::string(1, static_cast<char>(wire::frame_leave))); }

std::size_t reply_length(std::string_view request) {
    if (request.empty() || static_cast<std::uint8_t>(request[0]) == wire::frame_leave) return 1 + crc_length;
    return header_length + wire::count_of(static_cast<std::uint8_t>(request[3])) + crc_length;
}

ReplyCheck check_reply(std::string_view request, std::string_view reply) {
    if (reply.empty()) return ReplyCheck::incomplete;
    if (static_cast<std::uint8_t>(reply[0]) == wire::frame_refused) {
        return reply.size() == 1 ? ReplyCheck::refused : ReplyCheck::damaged;
    }
    // The echo is the request without its data and CRC.
    const std::size_t echo = request.size() == 1 + crc_length ? 1 : header_length;
    const std::size_t compared = reply.size() < echo ? reply.size() : echo;
    if (reply.substr(0, compared) != request.substr(0, compared)) return ReplyCheck::damaged;
    const std::size_t length = reply_length(request);
    if (reply.size() < length) return ReplyCheck::incomplete;
    const std::uint16_t crc = frame_crc(reply.substr(0, length - crc_length));
    const auto high = static_cast<std::uint8_t>(reply[length - 2]);
    const auto low = static_cast<std::uint8_t>(reply[length - 1]);
    return crc == ((high << 8U) | low) ? ReplyCheck::whole : ReplyCheck::damaged;
}

std::string_view reply_data(std::string_view request, std::string_view reply) {
    const std::size_t length = reply_length(request);
    if (length <= header_length + crc_length || reply.size() < length) return {};
    return reply.substr(header_length, length - header_length - crc_length);
}

}  // namespace cobaltine
