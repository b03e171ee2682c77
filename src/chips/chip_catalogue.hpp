#pragma once
// The 24Cxx parts this program knows, as the makers' datasheets give them. Every other
// folder takes a type's facts from here: the menu's type table, the passes, the adapters'
// bus geometry and the chip model.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace cobaltine::chips {

// Smallest first.
enum class ChipType {
    c24c00,
    c24c01,
    c24c02,
    c24c04,
    c24c08,
    c24c16,
    c24c32,
    c24c64,
    c24c128,
    c24c256,
    c24c512,
    c24cm01,
    c24cm02,
};

struct Chip {
    ChipType type;
    std::string_view name;                 // "24C02", as on the menu
    std::size_t size;                      // bytes
    int address_bytes;                     // word address bytes on I2C: 1 or 2
    int block_bits;                        // device-select bits 3..1 used as upper address bits: 0 to 3
                                           // (above the low byte, or above both address bytes)
    std::size_t page;                      // bytes one write can latch (1: byte writes only)
    std::chrono::nanoseconds write_cycle;  // the datasheets' longest
    char key;                              // the menu's key that selects it; 0: the command line only
    std::string_view dialog_entry;         // as in the menu's type dialog; empty without a key
};

namespace detail {
using std::chrono::milliseconds;
}  // namespace detail

// The menu's keys were given before the 24C00: the 24C256 has key 0, the rest follow by size.
inline constexpr std::array<Chip, 13> chip_catalogue{{
    {ChipType::c24c00, "24C00", 16, 1, 0, 1, detail::milliseconds(4), '1', "1. 24C00 (16x8)"},
    {ChipType::c24c01, "24C01", 128, 1, 0, 8, detail::milliseconds(5), '2', "2. 24C01 (128x8)"},
    {ChipType::c24c02, "24C02", 256, 1, 0, 8, detail::milliseconds(5), '3', "3. 24C02 (256x8)"},
    {ChipType::c24c04, "24C04", 512, 1, 1, 16, detail::milliseconds(5), '4', "4. 24C04 (512x8)"},
    {ChipType::c24c08, "24C08", 1024, 1, 2, 16, detail::milliseconds(5), '5', "5. 24C08 (1Kx8)"},
    {ChipType::c24c16, "24C16", 2048, 1, 3, 16, detail::milliseconds(5), '6', "6. 24C16 (2Kx8)"},
    {ChipType::c24c32, "24C32", 4096, 2, 0, 32, detail::milliseconds(5), '7', "7. 24C32  (4Kx8)"},
    {ChipType::c24c64, "24C64", 8192, 2, 0, 32, detail::milliseconds(5), '8', "8. 24C64  (8Kx8)"},
    {ChipType::c24c128, "24C128", 16384, 2, 0, 64, detail::milliseconds(5), '9', "9. 24C128 (16Kx8)"},
    {ChipType::c24c256, "24C256", 32768, 2, 0, 64, detail::milliseconds(5), '0', "0. 24C256 (32Kx8)"},
    {ChipType::c24c512, "24C512", 65536, 2, 0, 128, detail::milliseconds(5), 0, ""},
    {ChipType::c24cm01, "24CM01", 131072, 2, 1, 256, detail::milliseconds(5), 0, ""},
    {ChipType::c24cm02, "24CM02", 262144, 2, 2, 256, detail::milliseconds(10), 0, ""},
}};

// Every type, smallest first.
inline constexpr std::array<ChipType, chip_catalogue.size()> chip_types = [] {
    std::array<ChipType, chip_catalogue.size()> types{};
    for (std::size_t i = 0; i < types.size(); ++i) types[i] = chip_catalogue[i].type;
    return types;
}();

constexpr bool catalogue_in_type_order() {
    for (std::size_t i = 0; i < chip_catalogue.size(); ++i)
        if (static_cast<std::size_t>(chip_catalogue[i].type) != i) return false;
    return true;
}
static_assert(catalogue_in_type_order());

constexpr const Chip& chip(ChipType type) { return chip_catalogue.at(static_cast<std::size_t>(type)); }

// The generic name in any case ("24c02"); nullopt for every other text.
std::optional<ChipType> chip_type_named(std::string_view name);
// The type a menu key selects; nullopt for a key that selects none.
std::optional<ChipType> chip_type_of_key(char key);

// Where makers' parts of one type differ from the type's row: another page (a maker's larger
// page, or the smaller one a part must be written in), and chip-address pins the part ignores.
struct Variant {
    std::optional<std::size_t> page;  // nullopt: the type's own
    bool select_pins_ignored = false;
};
// Whether some maker's part of the type latches page bytes: the type's own page, or one a
// maker's datasheet states for it.
bool makes_page(ChipType type, std::size_t page);

}  // namespace cobaltine::chips
