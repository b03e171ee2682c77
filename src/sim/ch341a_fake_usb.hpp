#pragma once
// The CH341A in process, behind the same bulk pipes as a real one: the device model takes
// each packet, and the clock moves as USB and the bus would move it (a full-speed frame for
// each transfer, and the bus work of a packet before its reply can be taken). Faults at a
// chosen transfer, counted from 1 over both pipes: a stall, a short reply, an unplug.
// A bulk IN takes the waiting reply packets as USB gives them: whole, until a short one or
// the buffer is full; a packet that does not fit is an overflow (a failure).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "adapters/ch341a/usb_bulk.hpp"
#include "services/clock.hpp"
#include "sim/ch341a_device_model.hpp"
#include "sim/transfer_faults.hpp"

namespace cobaltine::sim {

// The host schedules a waiting transfer in the next full-speed frame.
inline constexpr Duration usb_frame = std::chrono::milliseconds(1);

struct FakeUsbFaults {
    std::optional<std::size_t> stall_at = std::nullopt;        // that transfer stalls: nothing moves
    std::optional<std::size_t> short_reply_at = std::nullopt;  // that transfer, a bulk IN, loses its last byte
    std::optional<std::size_t> gone_after = std::nullopt;      // unplugged once that many transfers are done
    std::optional<std::size_t> time_out_at = std::nullopt;     // that transfer times out: nothing moves
    // Any transfer, at random: as libusb reports them, LIBUSB_ERROR_IO, _PIPE, _TIMEOUT (the
    // packet was taken, or the reply stays for the next read), _NO_DEVICE for good; or the
    // chip misses the next select, and the reply's ack bit says so.
    std::optional<TransferFaultPlan> random = std::nullopt;
};

class Ch341aFakeUsb final : public ch341a::UsbBulk {
public:
    Ch341aFakeUsb(Ch341aDeviceModel& device, Clock& clock, FakeUsbFaults faults = {})
        : device_(device), clock_(clock), faults_(faults) {
        if (faults_.random) random_.emplace(*faults_.random);
    }

    ch341a::UsbResult bulk_out(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) override;
    ch341a::UsbResult bulk_in(std::span<std::uint8_t> bytes, std::chrono::milliseconds timeout) override;

    std::size_t transfers() const { return transfers_; }  // both pipes, failed ones too
    std::size_t packets_out() const { return packets_.size(); }
    // Every packet the device took, in order.
    const std::vector<std::vector<std::uint8_t>>& packets() const { return packets_; }

private:
    ch341a::UsbResult timed_out(std::chrono::milliseconds timeout);
    // The fault of the transfer that begins now, if any.
    std::optional<i2c::Status> begin_transfer();
    // A random fault for this transfer; a timeout is left to the pipe, which moves the bytes.
    std::optional<i2c::Status> random_fault();

    Ch341aDeviceModel& device_;
    Clock& clock_;
    FakeUsbFaults faults_;
    std::size_t transfers_ = 0;
    std::optional<TransferFaults> random_;
    bool gone_ = false;                              // a random unplug
    std::deque<std::vector<std::uint8_t>> pending_;  // reply packets not yet taken
    std::vector<std::vector<std::uint8_t>> packets_;
};

}  // namespace cobaltine::sim
