#pragma once
// The EEPROM types. The ten of the menu's type dialog have the digit of the key that selects
// them as their value, so the 24C256 (0) follows 9; the larger types after them are for the
// command line only, all ten keys being taken.
#include <optional>
#include <string_view>

namespace cobaltine {

enum class DeviceType {
    c24c256 = 0,
    c24c00,
    c24c01,
    c24c02,
    c24c04,
    c24c08,
    c24c16,
    c24c32,
    c24c64,
    c24c128,
    c24c512,
    c24cm01,
    c24cm02,
};

// Every type, smallest first.
inline constexpr DeviceType device_types_by_size[] = {
    DeviceType::c24c00,  DeviceType::c24c01,  DeviceType::c24c02,  DeviceType::c24c04,  DeviceType::c24c08,
    DeviceType::c24c16,  DeviceType::c24c32,  DeviceType::c24c64,  DeviceType::c24c128, DeviceType::c24c256,
    DeviceType::c24c512, DeviceType::c24cm01, DeviceType::c24cm02,
};

inline constexpr DeviceType start_up_device_type = DeviceType::c24c02;

enum class AddressingClass { one_byte, two_byte };

struct DeviceTypeInfo {
    DeviceType type;
    std::string_view name;          // as on the menu
    std::string_view dialog_entry;  // as in the type dialog; empty for a type the dialog lacks
    int end_address;
    AddressingClass addressing;
    int page_size;  // the bytes one write may latch: the fast link cuts its writes there
};

const DeviceTypeInfo& device_type_info(DeviceType type);
// The type a key selects: a digit; nullopt for every other key.
std::optional<DeviceType> device_type_of_key(char key);
// The type's address bits above the two address bytes (24CM01, 24CM02), which travel in the
// device select: the 64 KB block of an address.
int wide_block_of(int address);
// Whether the type has address bits above the two address bytes: the box's wide mode.
bool has_wide_blocks(const DeviceTypeInfo& type);

}  // namespace cobaltine
