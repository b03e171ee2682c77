#pragma once
// The EEPROM types as the program works with them: the catalogue's types, and for each the
// facts the menu and the passes read (the catalogue's, in the program's terms).
#include <optional>
#include <string_view>

#include "chips/chip_catalogue.hpp"

namespace cobaltine {

using DeviceType = chips::ChipType;

// Every type, smallest first.
inline constexpr const auto& device_types_by_size = chips::chip_types;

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
