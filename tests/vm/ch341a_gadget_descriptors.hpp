#pragma once
// The descriptors the CH341A gadget writes to gadgetfs, as the kernel's gadgetfs takes them:
// on the controller's file, tag 0, the full-speed configuration (configuration, interface
// and endpoint descriptors, wTotalLength bytes), the high-speed one, then the device
// descriptor; on each endpoint's file, tag 1, its full-speed and high-speed endpoint
// descriptors. All little-endian, as USB has them.
#include <cstdint>
#include <vector>

namespace cobaltine::ch341a::gadget {

struct GadgetIdentity {
    std::uint16_t product_id;  // 5512h, or 5523h for a board in serial mode
    std::uint16_t bcd_device;  // the chip's release
};

// Bulk packets: 32 bytes at full speed, as the CH341A has them; high speed allows only 512.
inline constexpr std::uint16_t full_speed_packet = 32;
inline constexpr std::uint16_t high_speed_packet = 512;

std::vector<std::uint8_t> device_configuration(const GadgetIdentity& identity);
std::vector<std::uint8_t> endpoint_configuration(std::uint8_t address);

}  // namespace cobaltine::ch341a::gadget
