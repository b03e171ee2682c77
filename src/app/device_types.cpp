#include "app/device_types.hpp"

#include <stdexcept>

namespace cobaltine {
namespace {

constexpr std::array<DeviceTypeInfo, 10> table{{
    {0, "24C256", "0. 24C256 (32Kx8)", 32767, AddressingClass::two_byte},
    {1, "24C00", "1. 24C00 (16x8)", 15, AddressingClass::one_byte},
    {2, "24C01", "2. 24C01 (128x8)", 127, AddressingClass::one_byte},
    {3, "24C02", "3. 24C02 (256x8)", 255, AddressingClass::one_byte},
    {4, "24C04", "4. 24C04 (512x8)", 511, AddressingClass::one_byte},
    {5, "24C08", "5. 24C08 (1Kx8)", 1023, AddressingClass::one_byte},
    {6, "24C16", "6. 24C16 (2Kx8)", 2047, AddressingClass::one_byte},
    {7, "24C32", "7. 24C32  (4Kx8)", 4095, AddressingClass::two_byte},
    {8, "24C64", "8. 24C64  (8Kx8)", 8191, AddressingClass::two_byte},
    {9, "24C128", "9. 24C128 (16Kx8)", 16383, AddressingClass::two_byte},
}};

}  // namespace

const DeviceTypeInfo& device_type_info(int code) {
    if (code < 0 || code > 9) throw std::out_of_range("device type code");
    return table[static_cast<std::size_t>(code)];
}

AddressingClass addressing_class(int device_type) { return device_type_info(device_type).addressing; }

}  // namespace cobaltine
