#include "link/fast_frames.hpp"

#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

using wire::crc_length;
using wire::with_crc;

namespace {

std::string header(std::uint8_t letter, int address, int count, std::uint8_t mode) {
    return wire::frame_header(letter, static_cast<unsigned>(address), static_cast<unsigned>(count), mode);
}

// The echo is the request without its data and CRC.
std::size_t echo_length(std::string_view request, std::uint8_t mode) {
    return request.size() == 1 + crc_length ? 1 : wire::frame_header_length_in(mode);
}

}  // namespace

std::string read_frame(int address, int count, std::uint8_t mode) {
    return with_crc(header(wire::frame_read, address, count, mode));
}

std::string write_frame(int address, std::string_view data, std::uint8_t mode) {
    return with_crc(header(wire::frame_write, address, static_cast<int>(data.size()), mode) + std::string(data));
}

std::string leave_frame() { return with_crc(std::string(1, static_cast<char>(wire::frame_leave))); }

std::string status_frame() { return with_crc(std::string(1, static_cast<char>(wire::frame_status))); }

std::chrono::microseconds frame_reply_limit(std::string_view request, std::uint32_t rate, std::uint8_t mode) {
    constexpr long long bits_per_byte = 10;
    const std::size_t on_line = request.size() + wire::reply_length(request, mode);
    const auto bytes = static_cast<long long>(on_line);
    const long long line_us = rate == 0 ? 0 : bytes * bits_per_byte * 1'000'000LL / rate;
    return std::chrono::milliseconds(wire::reply_limit_ms) + std::chrono::microseconds(line_us);
}

ReplyCheck check_reply(std::string_view request, std::string_view reply, std::uint8_t mode) {
    if (reply.empty()) return ReplyCheck::incomplete;
    if (static_cast<std::uint8_t>(reply[0]) == wire::frame_refused) {
        return reply.size() == 1 ? ReplyCheck::refused : ReplyCheck::damaged;
    }
    const std::size_t echo = echo_length(request, mode);
    const std::size_t compared = reply.size() < echo ? reply.size() : echo;
    if (reply.substr(0, compared) != request.substr(0, compared)) return ReplyCheck::damaged;
    const std::size_t length = wire::reply_length(request, mode);
    if (reply.size() < length) return ReplyCheck::incomplete;
    const std::uint16_t crc = wire::crc16_of(reply.substr(0, length - crc_length));
    const auto high = static_cast<std::uint8_t>(reply[length - 2]);
    const auto low = static_cast<std::uint8_t>(reply[length - 1]);
    return crc == ((high << 8U) | low) ? ReplyCheck::whole : ReplyCheck::damaged;
}

std::size_t reply_bytes_awaited(std::string_view request, std::string_view reply, std::uint8_t mode) {
    if (reply.empty()) return 1;
    const std::size_t echo = echo_length(request, mode);
    const std::size_t next = reply.size() < echo ? echo : wire::reply_length(request, mode);
    return next > reply.size() ? next - reply.size() : 1;
}

std::string_view reply_data(std::string_view request, std::string_view reply, std::uint8_t mode) {
    const std::size_t header = wire::frame_header_length_in(mode);
    const std::size_t length = wire::reply_length(request, mode);
    if (length <= header + crc_length || reply.size() < length) return {};
    return reply.substr(header, length - header - crc_length);
}

}  // namespace cobaltine
