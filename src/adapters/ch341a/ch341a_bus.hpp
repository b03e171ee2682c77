#pragma once
// The CH341A as an I2C bus: each transfer as stream packets over the bulk pipes, one
// packet out and its reply in before the next goes (see i2c_stream.hpp). The bus clock is
// set once, before the first transfer. An unplugged device is gone for good: every later
// transfer says so without touching USB. A transfer that failed is Status::failed, or
// Status::timeout when a USB transfer timed out: its reply may still be on its way.
//
// Above 400 kHz, faster than most 24Cxx are rated for, the bus carries no check: each
// transfer that reads is made twice and the two compared. A difference sets 100 kHz for the
// rest of the bus's life and the transfer is made once more there.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "adapters/ch341a/bus_speed.hpp"
#include "adapters/ch341a/i2c_stream.hpp"
#include "adapters/ch341a/usb_bulk.hpp"
#include "i2c/i2c_bus.hpp"

namespace cobaltine::ch341a {

// A packet's bus work takes at most about 15 ms (32 bytes read at 20 kHz); a device that
// has not taken or answered a packet within a second no longer answers.
inline constexpr std::chrono::milliseconds packet_timeout{1000};

// A read run long enough that its word-address write adds only about 3% to its 33 packets,
// short enough to take about half a second even at 20 kHz, so a pass reports progress often.
inline constexpr std::size_t max_read_run = 1024;

struct Ch341aIdentity {
    std::string place;             // on the USB tree: "1-1.4"
    std::uint16_t bcd_device = 0;  // the chip's release: 0304h
};

class Ch341aBus final : public i2c::Bus {
public:
    Ch341aBus(std::unique_ptr<UsbBulk> usb, Ch341aIdentity identity, BusSpeed speed = default_speed);

    i2c::Status transfer(std::span<i2c::Message> messages) override;
    i2c::Capabilities capabilities() const override;
    bool slowed_down() const override { return slowed_down_; }
    // "CH341A 3.04 (USB 1-1.4)"
    std::string name() const override;

    const Ch341aIdentity& identity() const { return identity_; }
    BusSpeed speed() const { return speed_; }
    // What went wrong in the last transfer that failed, for people; empty after success.
    const std::string& problem() const { return problem_; }

private:
    i2c::Status carry(std::span<i2c::Message> messages);
    i2c::Status read_twice(std::span<i2c::Message> messages);
    i2c::Status send(const StreamPacket& packet, std::span<i2c::Message> messages, bool& acknowledged);
    i2c::Status fail(i2c::Status status, const char* what);
    void stop_after_failure();

    std::unique_ptr<UsbBulk> usb_;
    Ch341aIdentity identity_;
    BusSpeed speed_;
    bool speed_set_ = false;
    bool gone_ = false;
    bool slowed_down_ = false;
    std::string problem_;
};

}  // namespace cobaltine::ch341a
