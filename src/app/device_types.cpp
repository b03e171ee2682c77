#include "app/device_types.hpp"

#include <array>
#include <stdexcept>

#include "wire/box_commands.hpp"

namespace cobaltine {
namespace {

constexpr DeviceTypeInfo info_of(const chips::Chip& chip, std::size_t page) {
    return DeviceTypeInfo{chip.type,
                          chip.name,
                          chip.dialog_entry,
                          static_cast<int>(chip.size) - 1,
                          chip.address_bytes == 2 ? AddressingClass::two_byte : AddressingClass::one_byte,
                          static_cast<int>(page)};
}

constexpr std::array<DeviceTypeInfo, chips::chip_catalogue.size()> table = [] {
    std::array<DeviceTypeInfo, chips::chip_catalogue.size()> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = info_of(chips::chip_catalogue[i], chips::chip_catalogue[i].page);
    return rows;
}();

}  // namespace

const DeviceTypeInfo& device_type_info(DeviceType type) {
    const auto index = static_cast<std::size_t>(type);
    if (index >= table.size()) throw std::out_of_range("device type");
    return table[index];
}

std::optional<DeviceType> device_type_of_key(char key) {
    if (key < '0' || key > '9') return std::nullopt;
    return chips::chip_type_of_key(key);
}

int wide_block_of(int address) { return address / static_cast<int>(wire::wide_block_size); }

bool has_wide_blocks(const DeviceTypeInfo& type) { return wide_block_of(type.end_address) > 0; }

}  // namespace cobaltine
