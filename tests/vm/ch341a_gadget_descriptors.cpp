#include "vm/ch341a_gadget_descriptors.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace cobaltine::ch341a::gadget {

namespace {

using Bytes = std::vector<std::uint8_t>;

// USB 2.0, chapter 9: descriptor types, sizes and fields.
constexpr std::uint8_t type_interface = 4;
constexpr std::uint8_t type_endpoint = 5;
constexpr std::uint8_t interface_size = 9;
constexpr std::uint8_t endpoint_size = 7;
constexpr std::uint8_t class_vendor = 0xFF;
constexpr std::uint8_t attributes_bus_powered = 0x80;
constexpr std::uint8_t max_power_2ma = 48;     // 96 mA
constexpr std::uint16_t usb_release = 0x0110;  // USB 1.1, as the chip has it
constexpr std::uint8_t transfer_bulk = 2;

void add16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void add32(Bytes& bytes, std::uint32_t value) {
    add16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    add16(bytes, static_cast<std::uint16_t>(value >> 16));
}

void add_endpoint(Bytes& bytes, std::uint8_t address, std::uint16_t packet) {
    bytes.insert(bytes.end(), {endpoint_size, type_endpoint, address, transfer_bulk});
    add16(bytes, packet);
    bytes.push_back(0);  // bInterval: unused for bulk
}

// The length after the magic, once the rest is in.
void put_length(Bytes& bytes) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
}

// linux/usb/functionfs.h
constexpr std::uint32_t functionfs_descriptors_magic_v2 = 3;
constexpr std::uint32_t functionfs_strings_magic = 2;
constexpr std::uint32_t functionfs_has_fs_desc = 1;
constexpr std::uint32_t functionfs_has_hs_desc = 2;

// configfs takes numbers as C does: 0x for hex.
std::string hex(unsigned value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}
std::string hex4(std::uint16_t value) { return hex(value, 4); }
std::string hex2(std::uint8_t value) { return hex(value, 2); }

}  // namespace

std::vector<std::uint8_t> functionfs_descriptors() {
    Bytes bytes;
    add32(bytes, functionfs_descriptors_magic_v2);
    add32(bytes, 0);
    add32(bytes, functionfs_has_fs_desc | functionfs_has_hs_desc);
    constexpr auto count = static_cast<std::uint32_t>(1 + std::size(functionfs_endpoints));
    add32(bytes, count);
    add32(bytes, count);
    for (const std::uint16_t packet : {full_speed_packet, high_speed_packet}) {
        bytes.insert(bytes.end(), {interface_size, type_interface, 0, 0, static_cast<std::uint8_t>(count - 1),
                                   class_vendor, 0x01, 0x02, 0});
        for (const std::uint8_t address : functionfs_endpoints) add_endpoint(bytes, address, packet);
    }
    put_length(bytes);
    return bytes;
}

std::vector<std::uint8_t> functionfs_strings() {
    Bytes bytes;
    add32(bytes, functionfs_strings_magic);
    add32(bytes, 0);
    add32(bytes, 0);  // no strings, as the chip has none
    add32(bytes, 0);  // and so no languages
    put_length(bytes);
    return bytes;
}

std::string functionfs_endpoint_file(std::uint8_t address) {
    // FunctionFS names the files ep1, ep2, ... in the descriptors' order.
    const auto* found = std::find(std::begin(functionfs_endpoints), std::end(functionfs_endpoints), address);
    return "ep" + std::to_string(found - std::begin(functionfs_endpoints) + 1);
}

Attributes gadget_attributes(const GadgetIdentity& identity) {
    return {{"idVendor", hex4(vendor_id)},
            {"idProduct", hex4(identity.product_id)},
            {"bcdDevice", hex4(identity.bcd_device)},
            {"bcdUSB", hex4(usb_release)},
            {"bDeviceClass", hex2(class_vendor)},
            {"bDeviceSubClass", hex2(0)},
            {"bDeviceProtocol", hex2(0)}};
}

Attributes configuration_attributes() {
    return {{"MaxPower", std::to_string(max_power_2ma * 2)}, {"bmAttributes", hex2(attributes_bus_powered)}};
}

}  // namespace cobaltine::ch341a::gadget
