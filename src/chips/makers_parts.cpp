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
    std::vector<std::string_view> prefixes;
    std::vector<Size> sizes;
};

constexpr Variant pins_ignored{.page = std::nullopt, .select_pins_ignored = true};
constexpr Variant page_16{.page = 16, .select_pins_ignored = false};

// From each maker's datasheets. A size not listed for a maker is not one it makes.
const std::vector<MakersPart>& parts() {
    static const std::vector<MakersPart> all = [] {
        const std::vector<MakersLine> lines = {
            // The generic names, which older parts of several makers carry too.
            {{"24C"},
             {{"00", c24c00},
              {"01", c24c01},
              {"02", c24c02},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256},
              {"512", c24c512},
              {"M01", c24cm01},
              {"M02", c24cm02}}},
            // Microchip (Atmel)
            {{"AT24C"},
             {{"01", c24c01},
              {"02", c24c02},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256},
              {"512", c24c512},
              {"M01", c24cm01},
              {"M02", c24cm02}}},
            // The 24xx01 to 24xx16 leave their select bits 3..1 "don't care". The 24xx1026 carries
            // address bit 16 where the 24CM01 does, in a 128-byte page; the 24xx1025 carries it in
            // bit 3 and is no 24CM01.
            {{"24AA", "24LC", "24FC"},
             {{"00", c24c00},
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
              {"1026", c24cm01, {.page = 128, .select_pins_ignored = false}}}},
            // STMicroelectronics
            {{"M24C"},
             {{"01", c24c01, page_16},
              {"02", c24c02, page_16},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64}}},
            // ST drops the C from 128 Kbit on: M24256, M24M01.
            {{"M24"}, {{"128", c24c128}, {"256", c24c256}, {"512", c24c512}, {"M01", c24cm01}, {"M02", c24cm02}}},
            // onsemi
            {{"CAT24C"},
             {{"01", c24c01, page_16},
              {"02", c24c02, page_16},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256},
              {"512", c24c512}}},
            {{"CAT24"}, {{"M01", c24cm01}}},
            // ROHM
            {{"BR24G", "BR24T"},
             {{"01", c24c01},
              {"02", c24c02},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256},
              {"512", c24c512},
              {"1M", c24cm01}}},
            // ABLIC
            {{"S-24C"},
             {{"01", c24c01},
              {"02", c24c02},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256},
              {"512", c24c512},
              {"M01", c24cm01}}},
            // Holtek
            {{"HT24LC"},
             {{"02", c24c02},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256}}},
            // Fremont Micro Devices
            {{"FT24C"},
             {{"01", c24c01},
              {"02", c24c02},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256},
              {"512", c24c512}}},
            // Giantec
            {{"GT24C"},
             {{"02", c24c02},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256},
              {"512", c24c512}}},
            {{"K24C"}, {{"02", c24c02}, {"04", c24c04}, {"08", c24c08}, {"16", c24c16}}},
            // Puya
            {{"P24C"},
             {{"02", c24c02},
              {"04", c24c04},
              {"08", c24c08},
              {"16", c24c16},
              {"32", c24c32},
              {"64", c24c64},
              {"128", c24c128},
              {"256", c24c256},
              {"512", c24c512}}},
        };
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

}  // namespace cobaltine::chips
