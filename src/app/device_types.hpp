#pragma once
// The ten EEPROM types. The type code is the digit of the key that selects it, so code 0
// (the largest) follows code 9.
#include <array>
#include <string_view>

namespace cobaltine {

enum class AddressingClass { one_byte, two_byte };

struct DeviceTypeInfo {
    int code;
    std::string_view name;          // as on the menu
    std::string_view dialog_entry;  // as in the type dialog
    int end_address;
    AddressingClass addressing;
};

const DeviceTypeInfo& device_type_info(int code);  // code 0..9
AddressingClass addressing_class(int device_type);

}  // namespace cobaltine
