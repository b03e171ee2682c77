#pragma once
// I2C transfers as the CH341A's stream packets, and the device's replies read back.
//
// A transfer becomes a run of packets of at most 32 bytes, each the stream command AAh and
// whole sub-commands (a command and its bytes never straddle two packets), closed by END
// where room is left. The bus keeps its state from one packet to the next, so a message
// may span many. Each message is a START (a repeated START after the first), its select
// byte sent by an OUT of length 0, whose reply byte says whether a chip acknowledged it,
// then its bytes; STOP closes the last one.
//
// A write's bytes go in OUTs that fill each packet; its last byte goes in an OUT of length
// 0, so the reply carries its acknowledge: a 24Cxx that refuses a byte (it was never
// selected) refuses every byte after it, so the last byte's acknowledge answers for the
// write. A read's bytes come from INs of up to 32 bytes that acknowledge each byte, the
// last from an IN of length 0, which does not: that ends the chip's read. A packet's
// reply, every acknowledge byte and read byte it asks for, is one IN packet, 32 bytes at
// most, so a packet holds no more work than its reply can carry.
//
// The device is asked for each packet's reply before the next packet goes: a select that
// no chip acknowledged ends the transfer there (a STOP, nothing more), so acknowledge
// polling and a busy chip cost one exchange.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "adapters/ch341a/bus_speed.hpp"
#include "i2c/i2c_bus.hpp"

namespace cobaltine::ch341a {

// What one byte of a packet's reply is.
struct ReplySlot {
    enum class Kind { acknowledge, data, discarded };
    Kind kind;
    std::size_t message = 0;  // the message it belongs to
    std::size_t offset = 0;   // data: the byte of that message's bytes
};

struct StreamPacket {
    std::vector<std::uint8_t> bytes;  // to the bulk OUT endpoint
    std::vector<ReplySlot> reply;     // what the device answers on the bulk IN endpoint, in order
};

// The packets of one transfer. The last one carries the STOP.
std::vector<StreamPacket> encode_transfer(std::span<const i2c::Message> messages);

// The packet that sets the bus clock.
StreamPacket encode_speed(BusSpeed speed);

// The packet that ends a transfer cut short: a STOP alone.
StreamPacket encode_stop();

// Fills the read messages' bytes from a packet's reply: ok, no_acknowledge when an
// acknowledge byte says so (the data bytes are filled all the same), short_reply when the
// reply is not the length the packet asks for.
i2c::Status decode_reply(const StreamPacket& packet, std::span<const std::uint8_t> reply,
                         std::span<i2c::Message> messages);

// The select byte of a message: the 7-bit address and the direction bit.
std::uint8_t select_byte(const i2c::Message& message);

}  // namespace cobaltine::ch341a
