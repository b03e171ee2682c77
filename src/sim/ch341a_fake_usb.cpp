#include "sim/ch341a_fake_usb.hpp"

#include <algorithm>

#include "adapters/ch341a/ch341a_protocol.hpp"

namespace cobaltine::sim {

std::optional<i2c::Status> Ch341aFakeUsb::begin_transfer() {
    if (gone_ || (faults_.gone_after && transfers_ >= *faults_.gone_after)) return i2c::Status::gone;
    ++transfers_;
    if (faults_.stall_at == transfers_) {
        clock_.sleep_until(clock_.now() + usb_frame);
        return i2c::Status::stall;
    }
    return random_fault();
}

std::optional<i2c::Status> Ch341aFakeUsb::random_fault() {
    const auto fault = random_ ? random_->next() : std::nullopt;
    if (!fault) return std::nullopt;
    switch (*fault) {
    case TransferFault::io_error: clock_.sleep_until(clock_.now() + usb_frame); return i2c::Status::failed;
    case TransferFault::stall: clock_.sleep_until(clock_.now() + usb_frame); return i2c::Status::stall;
    case TransferFault::timeout: return i2c::Status::timeout;
    case TransferFault::no_acknowledge: device_.miss_next_select(); return std::nullopt;
    case TransferFault::unplug: gone_ = true; return i2c::Status::gone;
    }
    return std::nullopt;
}

ch341a::UsbResult Ch341aFakeUsb::timed_out(std::chrono::milliseconds timeout) {
    clock_.sleep_until(clock_.now() + timeout);
    return {i2c::Status::timeout, 0};
}

ch341a::UsbResult Ch341aFakeUsb::bulk_out(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    const auto fault = begin_transfer();
    if (fault && fault != i2c::Status::timeout) return {*fault, 0};
    if (faults_.time_out_at == transfers_) return timed_out(timeout);  // nothing moves
    // A transfer longer than a packet reaches the device as packets of 32 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += ch341a::packet_length) {
        const auto packet = bytes.subspan(at, std::min(ch341a::packet_length, bytes.size() - at));
        packets_.emplace_back(packet.begin(), packet.end());
        auto reply = device_.take_packet(packet, clock_.now());
        if (!reply.empty()) pending_.push_back(std::move(reply));
    }
    // A time-out after the packets went: the host is told none of it arrived.
    if (fault) return timed_out(timeout);
    clock_.sleep_until(clock_.now() + usb_frame);
    return {i2c::Status::ok, bytes.size()};
}

ch341a::UsbResult Ch341aFakeUsb::bulk_in(std::span<std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    const auto fault = begin_transfer();
    if (fault && fault != i2c::Status::timeout) return {*fault, 0};
    // A time-out leaves the reply in the device, for the next read to find.
    if (pending_.empty() || fault || faults_.time_out_at == transfers_) return timed_out(timeout);
    // The reply is there once the bus work that makes it is done.
    clock_.sleep_until(std::max(clock_.now() + usb_frame, device_.bus_time()));
    std::size_t length = 0;
    while (!pending_.empty()) {
        const std::vector<std::uint8_t>& packet = pending_.front();
        if (packet.size() > bytes.size() - length) return {i2c::Status::failed, length};  // overflow
        std::copy(packet.begin(), packet.end(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        length += packet.size();
        const bool short_packet = packet.size() < ch341a::packet_length;
        pending_.pop_front();
        if (short_packet || length == bytes.size()) break;
    }
    if (faults_.short_reply_at == transfers_ && length > 0) --length;
    return {i2c::Status::ok, length};
}

}  // namespace cobaltine::sim
