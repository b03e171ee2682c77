#pragma once
// What the CH341A gadget tells the kernel about the device. FunctionFS
// (Documentation/usb/functionfs.rst, linux/usb/functionfs.h) takes on its ep0 the function's
// descriptors (the v2 header: magic 3, length, flags, then a count per speed and the
// interface and endpoint descriptors of each speed, all little-endian), then its strings
// (magic 2, none here, as the chip has none); the device descriptor's and the
// configuration's fields are configfs attributes of the gadget
// (Documentation/usb/gadget_configfs.rst).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "adapters/ch341a/ch341a_protocol.hpp"

namespace cobaltine::ch341a::gadget {

struct GadgetIdentity {
    std::uint16_t product_id;  // 5512h, or 5523h for a board in serial mode
    std::uint16_t bcd_device;  // the chip's release
};

// Bulk packets: 32 bytes at full speed, as the CH341A has them; high speed allows only 512.
inline constexpr std::uint16_t full_speed_packet = 32;
inline constexpr std::uint16_t high_speed_packet = 512;

// FunctionFS lets the controller's endpoints give the addresses: a bulk IN goes on the first
// free IN bulk endpoint of dummy_hcd, ep1in-bulk, then ep6in-bulk and ep11in-bulk, before
// ep2in-bulk (its virtual addresses would keep 82h, but 6.1 then fails SET_CONFIGURATION).
// So the interface carries three bulk IN endpoints ahead of the CH341A's two, never used,
// that put its IN on 82h; the OUT takes ep2out-bulk, 02h.
inline constexpr std::uint8_t functionfs_endpoints[] = {0x81, 0x86, 0x8B, endpoint_in, endpoint_out};

std::vector<std::uint8_t> functionfs_descriptors();
std::vector<std::uint8_t> functionfs_strings();
std::string functionfs_endpoint_file(std::uint8_t address);  // "ep4": by its place

// The gadget's attributes in configfs: its files and what is written to them, the
// device's and then the configuration's (configs/c.1).
using Attributes = std::vector<std::pair<std::string, std::string>>;
Attributes gadget_attributes(const GadgetIdentity& identity);
Attributes configuration_attributes();

}  // namespace cobaltine::ch341a::gadget
