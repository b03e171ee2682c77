#include "adapters/ch341a/i2c_stream.hpp"

#include <algorithm>

#include "adapters/ch341a/ch341a_protocol.hpp"

namespace cobaltine::ch341a {

namespace {

using Kind = ReplySlot::Kind;

// Packs whole commands into packets, opening a new one when a command, or the reply it
// asks for, no longer fits.
class Packer {
public:
    // The current packet, a new one when it cannot take `length` more bytes and `replies`
    // more reply bytes.
    StreamPacket& room_for(std::size_t length, std::size_t replies) {
        if (packets_.empty() || free_bytes() < length || free_reply() < replies) {
            packets_.push_back(StreamPacket{{cmd_i2c_stream}, {}});
        }
        return packets_.back();
    }
    std::size_t free_bytes() const { return packet_length - packets_.back().bytes.size(); }
    std::size_t free_reply() const { return packet_length - packets_.back().reply.size(); }

    std::vector<StreamPacket> finish() {
        for (auto& packet : packets_) {
            if (packet.bytes.size() < packet_length) packet.bytes.push_back(stm_end);
        }
        return std::move(packets_);
    }

private:
    std::vector<StreamPacket> packets_;
};

void add_start(Packer& packer, std::size_t index, const i2c::Message& message) {
    auto& packet = packer.room_for(3, 1);
    packet.bytes.insert(packet.bytes.end(), {stm_start, stm_out, select_byte(message)});
    packet.reply.push_back({Kind::acknowledge, index});
}

void add_write(Packer& packer, const i2c::Message& message, std::size_t index) {
    const auto& bytes = message.bytes;
    if (bytes.empty()) return;  // a select alone: acknowledge polling
    std::size_t sent = 0;
    const std::size_t body = bytes.size() - 1;
    while (sent < body) {
        auto& packet = packer.room_for(2, 0);
        const std::size_t chunk = std::min({body - sent, packer.free_bytes() - 1, stm_max_length});
        packet.bytes.push_back(static_cast<std::uint8_t>(stm_out | chunk));
        packet.bytes.insert(packet.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                            bytes.begin() + static_cast<std::ptrdiff_t>(sent + chunk));
        sent += chunk;
    }
    auto& packet = packer.room_for(2, 1);
    packet.bytes.insert(packet.bytes.end(), {stm_out, bytes.back()});
    packet.reply.push_back({Kind::acknowledge, index});
}

void add_read(Packer& packer, const i2c::Message& message, std::size_t index) {
    const std::size_t count = message.bytes.size();
    std::size_t asked = 0;
    while (asked + 1 < count) {
        auto& packet = packer.room_for(1, 1);
        const std::size_t chunk = std::min({count - 1 - asked, packer.free_reply(), stm_max_length});
        packet.bytes.push_back(static_cast<std::uint8_t>(stm_in | chunk));
        for (std::size_t i = 0; i < chunk; ++i) packet.reply.push_back({Kind::data, index, asked + i});
        asked += chunk;
    }
    // The last byte is not acknowledged, which ends the chip's read. A read of nothing
    // still takes one byte off the bus, so that the chip lets go of SDA before the STOP.
    auto& packet = packer.room_for(1, 1);
    packet.bytes.push_back(stm_in);
    packet.reply.push_back({count == 0 ? Kind::discarded : Kind::data, index, count == 0 ? 0 : count - 1});
}

}  // namespace

std::uint8_t select_byte(const i2c::Message& message) {
    const auto direction = message.direction == i2c::Message::Direction::read ? i2c_read_bit : std::uint8_t{0};
    return static_cast<std::uint8_t>((message.address << 1) | direction);
}

std::vector<StreamPacket> encode_transfer(std::span<const i2c::Message> messages) {
    Packer packer;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        const auto& message = messages[index];
        add_start(packer, index, message);
        if (message.direction == i2c::Message::Direction::write) {
            add_write(packer, message, index);
        } else {
            add_read(packer, message, index);
        }
    }
    packer.room_for(1, 0).bytes.push_back(stm_stop);
    return packer.finish();
}

StreamPacket encode_speed(BusSpeed speed) {
    return {{cmd_i2c_stream, static_cast<std::uint8_t>(stm_set | speed_bits(speed)), stm_end}, {}};
}

StreamPacket encode_stop() { return {{cmd_i2c_stream, stm_stop, stm_end}, {}}; }

i2c::Status decode_reply(const StreamPacket& packet, std::span<const std::uint8_t> reply,
                         std::span<i2c::Message> messages) {
    if (reply.size() != packet.reply.size()) return i2c::Status::short_reply;
    bool acknowledged = true;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        const auto& slot = packet.reply[i];
        switch (slot.kind) {
        case Kind::acknowledge:
            if ((reply[i] & not_acknowledged_bit) != 0) acknowledged = false;
            break;
        case Kind::data: messages[slot.message].bytes.at(slot.offset) = reply[i]; break;
        case Kind::discarded: break;
        }
    }
    return acknowledged ? i2c::Status::ok : i2c::Status::no_acknowledge;
}

}  // namespace cobaltine::ch341a
