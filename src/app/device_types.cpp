#include "app/device_types.hpp"

#include <array>
#include <iterator>
#include <stdexcept>

#include "wire/box_commands.hpp"

namespace cobaltine {
namespace {

constexpr std::array<DeviceTypeInfo, 13> table{{
    {DeviceType::c24c256, "24C256", "0. 24C256 (32Kx8)", 32767, AddressingClass::two_byte, 64},
    {DeviceType::c24c00, "24C00", "1. 24C00 (16x8)", 15, AddressingClass::one_byte, 1},
    {DeviceType::c24c01, "24C01", "2. 24C01 (128x8)", 127, AddressingClass::one_byte, 8},
    {DeviceType::c24c02, "24C02", "3. 24C02 (256x8)", 255, AddressingClass::one_byte, 8},
    {DeviceType::c24c04, "24C04", "4. 24C04 (512x8)", 511, AddressingClass::one_byte, 16},
    {DeviceType::c24c08, "24C08", "5. 24C08 (1Kx8)", 1023, AddressingClass::one_byte, 16},
    {DeviceType::c24c16, "24C16", "6. 24C16 (2Kx8)", 2047, AddressingClass::one_byte, 16},
    {DeviceType::c24c32, "24C32", "7. 24C32  (4Kx8)", 4095, AddressingClass::two_byte, 32},
    {DeviceType::c24c64, "24C64", "8. 24C64  (8Kx8)", 8191, AddressingClass::two_byte, 32},
    {DeviceType::c24c128, "24C128", "9. 24C128 (16Kx8)", 16383, AddressingClass::two_byte, 64},
    {DeviceType::c24c512, "24C512", "", 65535, AddressingClass::two_byte, 128},
    {DeviceType::c24cm01, "24CM01", "", 131071, AddressingClass::two_byte, 256},
    {DeviceType::c24cm02, "24CM02", "", 262143, AddressingClass::two_byte, 256},
}};

constexpr bool table_is_in_key_order() {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(table[i].type) != i) return false;
    return true;
}
static_assert(table_is_in_key_order());
static_assert(std::size(device_types_by_size) == table.size());

}  // namespace

const DeviceTypeInfo& device_type_info(DeviceType type) {
    const auto index = static_cast<std::size_t>(type);
    if (index >= table.size()) throw std::out_of_range("device type");
    return table[index];
}

std::optional<DeviceType> device_type_of_key(char key) {
    if (key < '0' || key > '9') return std::nullopt;
    return static_cast<DeviceType>(key - '0');
}

int wide_block_of(int address) { return address / static_cast<int>(wire::wide_block_size); }

bool has_wide_blocks(const DeviceTypeInfo& type) { return wide_block_of(type.end_address) > 0; }

}  // namespace cobaltine
