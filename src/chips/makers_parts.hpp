#pragma once
// The makers' markings of the catalogue's parts: each maker prints its own prefix before the
// size (AT24C256, 24LC16B, M24C02, M24256, CAT24C32), and a suffix after it that names the
// package, the voltage or the temperature range. Where a maker's datasheet states a page of
// its own, the part's variant holds it: a larger one to write faster, or a smaller one (the
// 24xx1026's 128 bytes on a 24CM01) that writes must keep to.
#include <span>
#include <string_view>

#include "chips/chip_catalogue.hpp"

namespace cobaltine::chips {

struct MakersPart {
    std::string_view prefix;  // "M24C"
    std::string_view size;    // "02", as the maker prints it after the prefix
    ChipType type;
    Variant variant;
};

// Every maker's part, maker by maker; the generic names (24C02) come first.
std::span<const MakersPart> makers_parts();

// Makers' parts that look like one of the catalogue's and are not: why not.
struct UnlikePart {
    std::string_view prefix;
    std::string_view size;
    std::string_view reason;
};
std::span<const UnlikePart> unlike_parts();

}  // namespace cobaltine::chips
