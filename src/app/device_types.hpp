#pragma once
// The ten EEPROM types. A type's value is the digit of the key that selects it, so the
// largest (0) follows 9.
#include <optional>
#include <string_view>

namespace cobaltine {

enum class DeviceType { c24c256 = 0, c24c00, c24c01, c24c02, c24c04, c24c08, c24c16, c24c32, c24c64, c24c128 };

inline constexpr DeviceType start_up_device_type = DeviceType::c24c02;

enum class AddressingClass { one_byte, two_byte };

struct DeviceTypeInfo {
    DeviceType type;
    std::string_view name;          // as on the menu
    std::string_view dialog_entry;  // as in the type dialog
    int end_address;
    AddressingClass addressing;
    int page_size;  // the bytes one write may latch: the fast link cuts its writes there
};

const DeviceTypeInfo& device_type_info(DeviceType type);
// The type a key selects: a digit; nullopt for every other key.
std::optional<DeviceType> device_type_of_key(char key);

}  // namespace cobaltine
