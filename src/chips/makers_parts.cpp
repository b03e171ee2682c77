#include "chips/makers_parts.hpp"

#include <vector>

namespace cobaltine::chips {

namespace {

using enum ChipType;

struct Size {
    std::string_view code;
    ChipType type;
    Variant variant{};
};

struct MakersLine {
    std::span<const std::string_view> prefixes;
    std::span<const Size> sizes;
};

constexpr Variant pins_ignored{.page = std::nullopt, .select_pins_ignored = true};
constexpr Variant page_16{.page = 16, .select_pins_ignored = false};

// From each maker's datasheets. A size not listed for a maker is not one it makes.

// The generic names, which older parts of several makers carry too.
constexpr std::string_view generic[] = {"24C"};
constexpr Size generic_sizes[] = {{"00", c24c00},   {"01", c24c01},   {"02", c24c02},   {"04", c24c04},
                                  {"08", c24c08},   {"16", c24c16},   {"32", c24c32},   {"64", c24c64},
                                  {"128", c24c128}, {"256", c24c256}, {"512", c24c512}, {"M01", c24cm01},
                                  {"M02", c24cm02}};

// Microchip (Atmel)
constexpr std::string_view atmel[] = {"AT24C"};
constexpr Size atmel_sizes[] = {{"01", c24c01},   {"02", c24c02},   {"04", c24c04},   {"08", c24c08},
                                {"16", c24c16},   {"32", c24c32},   {"64", c24c64},   {"128", c24c128},
                                {"256", c24c256}, {"512", c24c512}, {"M01", c24cm01}, {"M02", c24cm02}};

// Microchip. The 24xx01 to 24xx16 leave their select bits 3..1 "don't care". The 24xx1026
// carries address bit 16 where the 24CM01 does, in a 128-byte page; the 24xx1025 carries it
// in bit 3 and is no 24CM01.
constexpr std::string_view microchip[] = {"24AA", "24LC", "24FC"};
constexpr Size microchip_sizes[] = {{"00", c24c00},
                                    {"01", c24c01, pins_ignored},
                                    {"02", c24c02, pins_ignored},
                                    {"04", c24c04, pins_ignored},
                                    {"08", c24c08, pins_ignored},
                                    {"16", c24c16, pins_ignored},
                                    {"32", c24c32},
                                    {"64", c24c64},
                                    {"128", c24c128},
                                    {"256", c24c256},
                                    {"512", c24c512},
                                    {"1026", c24cm01, {.page = 128, .select_pins_ignored = false}}};

// STMicroelectronics, which drops the C from 128 Kbit on: M24256, M24M01.
constexpr std::string_view st_small[] = {"M24C"};
constexpr Size st_small_sizes[] = {{"01", c24c01, page_16}, {"02", c24c02, page_16}, {"04", c24c04}, {"08", c24c08},
                                   {"16", c24c16},          {"32", c24c32},          {"64", c24c64}};
constexpr std::string_view st_large[] = {"M24"};
constexpr Size st_large_sizes[] = {
    {"128", c24c128}, {"256", c24c256}, {"512", c24c512}, {"M01", c24cm01}, {"M02", c24cm02}};

// onsemi
constexpr std::string_view onsemi_small[] = {"CAT24C"};
constexpr Size onsemi_small_sizes[] = {
    {"01", c24c01, page_16}, {"02", c24c02, page_16}, {"04", c24c04},   {"08", c24c08},   {"16", c24c16},
    {"32", c24c32},          {"64", c24c64},          {"128", c24c128}, {"256", c24c256}, {"512", c24c512}};
constexpr std::string_view onsemi_large[] = {"CAT24"};
constexpr Size onsemi_large_sizes[] = {{"M01", c24cm01}};

// ROHM
constexpr std::string_view rohm[] = {"BR24G", "BR24T"};
constexpr Size rohm_sizes[] = {{"01", c24c01},   {"02", c24c02},   {"04", c24c04}, {"08", c24c08},
                               {"16", c24c16},   {"32", c24c32},   {"64", c24c64}, {"128", c24c128},
                               {"256", c24c256}, {"512", c24c512}, {"1M", c24cm01}};

// ABLIC
constexpr std::string_view ablic[] = {"S-24C"};
constexpr Size ablic_sizes[] = {{"01", c24c01},   {"02", c24c02},   {"04", c24c04},  {"08", c24c08},
                                {"16", c24c16},   {"32", c24c32},   {"64", c24c64},  {"128", c24c128},
                                {"256", c24c256}, {"512", c24c512}, {"M01", c24cm01}};

// Holtek
constexpr std::string_view holtek[] = {"HT24LC"};
constexpr Size holtek_sizes[] = {{"02", c24c02}, {"04", c24c04}, {"08", c24c08},   {"16", c24c16},
                                 {"32", c24c32}, {"64", c24c64}, {"128", c24c128}, {"256", c24c256}};

// Fremont Micro Devices
constexpr std::string_view fmd[] = {"FT24C"};
constexpr Size fmd_sizes[] = {{"01", c24c01}, {"02", c24c02}, {"04", c24c04},   {"08", c24c08},   {"16", c24c16},
                              {"32", c24c32}, {"64", c24c64}, {"128", c24c128}, {"256", c24c256}, {"512", c24c512}};

// Giantec
constexpr std::string_view giantec[] = {"GT24C"};
constexpr Size giantec_sizes[] = {{"02", c24c02}, {"04", c24c04},   {"08", c24c08},   {"16", c24c16},  {"32", c24c32},
                                  {"64", c24c64}, {"128", c24c128}, {"256", c24c256}, {"512", c24c512}};

constexpr std::string_view k24c[] = {"K24C"};
constexpr Size k24c_sizes[] = {{"02", c24c02}, {"04", c24c04}, {"08", c24c08}, {"16", c24c16}};

// Puya
constexpr std::string_view puya[] = {"P24C"};
constexpr Size puya_sizes[] = {{"02", c24c02}, {"04", c24c04},   {"08", c24c08},   {"16", c24c16},  {"32", c24c32},
                               {"64", c24c64}, {"128", c24c128}, {"256", c24c256}, {"512", c24c512}};

constexpr MakersLine lines[] = {
    {generic, generic_sizes},
    {atmel, atmel_sizes},
    {microchip, microchip_sizes},
    {st_small, st_small_sizes},
    {st_large, st_large_sizes},
    {onsemi_small, onsemi_small_sizes},
    {onsemi_large, onsemi_large_sizes},
    {rohm, rohm_sizes},
    {ablic, ablic_sizes},
    {holtek, holtek_sizes},
    {fmd, fmd_sizes},
    {giantec, giantec_sizes},
    {k24c, k24c_sizes},
    {puya, puya_sizes},
};

const std::vector<MakersPart>& parts() {
    static const std::vector<MakersPart> all = [] {
        std::vector<MakersPart> flat;
        for (const MakersLine& line : lines)
            for (const std::string_view prefix : line.prefixes)
                for (const Size& size : line.sizes)
                    flat.push_back(MakersPart{prefix, size.code, size.type, size.variant});
        return flat;
    }();
    return all;
}

}  // namespace

std::span<const MakersPart> makers_parts() { return parts(); }

// The 24xx1025 is a 1 Mbit part like the 24CM01, but carries address bit 16 in bit 3 of the
// device select, where the 24CM01 has a chip-address pin.
constexpr std::string_view block_bit_3 =
    "it carries address bit 16 in bit 3 of the device select, which no type here does";
constexpr UnlikePart unlike[] = {
    {"24AA", "1025", block_bit_3},
    {"24LC", "1025", block_bit_3},
    {"24FC", "1025", block_bit_3},
};

std::span<const UnlikePart> unlike_parts() { return unlike; }

}  // namespace cobaltine::chips
