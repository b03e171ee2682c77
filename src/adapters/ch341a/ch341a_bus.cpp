#include "adapters/ch341a/ch341a_bus.hpp"

#include <algorithm>
#include <vector>

#include "adapters/ch341a/ch341a_protocol.hpp"
#include "adapters/ch341a/usb_place.hpp"

namespace cobaltine::ch341a {

using i2c::Status;

namespace {

// Packets strictly alternate with their replies, so at most one reply is left over; a
// second read finds the pipe empty. A reply comes within about 15 ms of its packet.
constexpr int stale_packets_at_most = 2;
constexpr std::chrono::milliseconds drain_timeout{50};

}  // namespace

Ch341aBus::Ch341aBus(std::unique_ptr<UsbBulk> usb, Ch341aIdentity identity, BusSpeed speed)
    : usb_(std::move(usb)), identity_(std::move(identity)), speed_(speed) {}

i2c::Capabilities Ch341aBus::capabilities() const {
    i2c::Capabilities capabilities;
    capabilities.combined = true;
    capabilities.max_read = max_read_run;
    return capabilities;
}

std::string Ch341aBus::name() const {
    return "CH341A " + release_text(identity_.bcd_device) + " (USB " + identity_.place + ")";
}

namespace {

bool reads(std::span<const i2c::Message> messages) {
    for (const i2c::Message& m : messages)
        if (m.direction == i2c::Message::Direction::read) return true;
    return false;
}

}  // namespace

Status Ch341aBus::transfer(std::span<i2c::Message> messages) {
    if (speed_ > BusSpeed::khz400 && reads(messages)) return read_twice(messages);
    return carry(messages);
}

Status Ch341aBus::read_twice(std::span<i2c::Message> messages) {
    std::vector<i2c::Message> first(messages.begin(), messages.end());
    if (const Status status = carry(first); status != Status::ok) return status;
    if (const Status status = carry(messages); status != Status::ok) return status;
    if (std::equal(first.begin(), first.end(), messages.begin(),
                   [](const i2c::Message& a, const i2c::Message& b) { return a.bytes == b.bytes; }))
        return Status::ok;
    speed_ = BusSpeed::khz100;
    speed_set_ = false;
    slowed_down_ = true;
    return carry(messages);
}

Status Ch341aBus::carry(std::span<i2c::Message> messages) {
    if (gone_) return Status::gone;
    problem_.clear();
    bool acknowledged = true;
    if (!speed_set_) {
        if (const auto status = send(encode_speed(speed_), messages, acknowledged); status != Status::ok) return status;
        speed_set_ = true;
    }
    const auto packets = encode_transfer(messages);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (const auto status = send(packets[i], messages, acknowledged); status != Status::ok) return status;
        if (!acknowledged) {
            // Nothing more of this transfer can land: end it on the bus now.
            if (i + 1 < packets.size()) send(encode_stop(), messages, acknowledged);
            return Status::no_acknowledge;
        }
    }
    return Status::ok;
}

Status Ch341aBus::send(const StreamPacket& packet, std::span<i2c::Message> messages, bool& acknowledged) {
    const auto out = usb_->bulk_out(packet.bytes, packet_timeout);
    if (out.status != Status::ok) return fail(out.status, "taking a packet");
    if (out.length != packet.bytes.size()) return fail(Status::failed, "taking a packet (it took part of it)");
    if (packet.reply.empty()) return Status::ok;
    std::vector<std::uint8_t> reply(packet.reply.size());
    const auto in = usb_->bulk_in(reply, packet_timeout);
    if (in.status != Status::ok) return fail(in.status, "answering a packet");
    reply.resize(in.length);
    const Status decoded = decode_reply(packet, reply, messages);
    if (decoded == Status::short_reply) return fail(Status::failed, "answering a packet (its answer was short)");
    if (decoded == Status::no_acknowledge) acknowledged = false;
    return Status::ok;
}

Status Ch341aBus::fail(i2c::Status status, const char* what) {
    const char* cause = "";
    switch (status) {
    case Status::timeout: cause = "timed out"; break;
    case Status::stall: cause = "stalled"; break;
    case Status::gone:
        gone_ = true;
        problem_ = "the CH341A was unplugged";
        return Status::gone;
    default: cause = "failed"; break;  // a USB transfer ends ok, timeout, stall, gone or failed
    }
    problem_ = std::string("the CH341A ") + cause + " " + what;
    stop_after_failure();
    // A time-out stays one: the reply may still come after the drain, so the transfer is not
    // to be made again (eeprom_on_bus.hpp).
    return status == Status::timeout ? Status::timeout : Status::failed;
}

// The bus may be left inside a message: a STOP frees it for the next transfer. A reply the
// device still holds (after a stall or a time-out on the way in) would be taken as the next
// packet's: it is read off and dropped. Whatever this meets is not reported: the failure
// before it is what counts.
void Ch341aBus::stop_after_failure() {
    const auto stop = encode_stop();
    if (usb_->bulk_out(stop.bytes, packet_timeout).status == Status::gone) {
        gone_ = true;
        return;
    }
    std::vector<std::uint8_t> stale(packet_length);
    for (int packet = 0; packet < stale_packets_at_most; ++packet) {
        const auto result = usb_->bulk_in(stale, drain_timeout);
        if (result.status == Status::gone) gone_ = true;
        if (result.status != Status::ok || result.length == 0) return;
    }
}

}  // namespace cobaltine::ch341a
