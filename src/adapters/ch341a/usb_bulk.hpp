#pragma once
// The two bulk pipes of a USB device, as narrow as the CH341A needs them: libusb behind it
// at run time, the device model in process in tests. A transfer ends ok, timeout (the device
// took or sent nothing in time), stall (it halted the endpoint; the halt is cleared again),
// gone (unplugged) or failed (any other error of the host's USB stack).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "i2c/i2c_bus.hpp"

namespace cobaltine::ch341a {

struct UsbResult {
    i2c::Status status = i2c::Status::ok;
    std::size_t length = 0;  // bytes moved
};

class UsbBulk {
public:
    virtual ~UsbBulk() = default;
    // Sends bytes to the bulk OUT endpoint.
    virtual UsbResult bulk_out(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) = 0;
    // Takes up to bytes.size() bytes from the bulk IN endpoint; a short packet ends it.
    virtual UsbResult bulk_in(std::span<std::uint8_t> bytes, std::chrono::milliseconds timeout) = 0;
};

}  // namespace cobaltine::ch341a
