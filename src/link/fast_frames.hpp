#pragma once
// The frames of the fast link as bytes: the requests the program sends and the check of the
// box's replies. Pure: no port, no clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cobaltine {

// Each ends with its CRC, high byte first. mode: the mode byte of the enter, which sets the
// form of the address (three bytes in wide mode) and the write's limit.
std::string read_frame(int address, int count, std::uint8_t mode);               // count 1..256
std::string write_frame(int address, std::string_view data, std::uint8_t mode);  // up to a page
std::string leave_frame();
std::string status_frame();

// How long the program waits for the whole reply to a request at a line rate: the reply
// limit and the time both take on the line.
std::chrono::microseconds frame_reply_limit(std::string_view request, std::uint32_t rate, std::uint8_t mode);

enum class ReplyCheck {
    incomplete,  // right so far, bytes still to come
    whole,       // the request echoed, its data and a right CRC
    refused,     // '?' alone
    damaged,     // a wrong echo or CRC
};

// Looks at what has come so far; bytes past the reply's length are not looked at.
ReplyCheck check_reply(std::string_view request, std::string_view reply, std::uint8_t mode);
// How many more bytes an incomplete reply needs before check_reply can tell more: its first
// byte (a refusal is one byte), then the rest of its echo, then the rest of the reply.
std::size_t reply_bytes_awaited(std::string_view request, std::string_view reply, std::uint8_t mode);
// The data of a whole reply to a read or write: the bytes between the echo and the CRC.
std::string_view reply_data(std::string_view request, std::string_view reply, std::uint8_t mode);

}  // namespace cobaltine
