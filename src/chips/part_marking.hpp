#pragma once
// What a part's marking says: the catalogue's type, and the page the maker's datasheet gives
// it. A marking is a maker's prefix, the size as the maker writes it, and a suffix for the
// package, the voltage or the temperature range, which says nothing about the cells and is
// passed over: "AT24C256C-SSHL-T", "24LC16B-I/P", "M24C02-WMN6TP", "BR24G1M-3".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chips/chip_catalogue.hpp"

namespace cobaltine::chips {

struct PartMarking {
    std::string text;  // as read: in upper case, without the spaces around it
    ChipType type;
    std::size_t page;  // the maker's where its datasheet states one, else the type's
    bool select_pins_ignored = false;
    bool generic = false;  // the catalogue's own name itself ("24c02")
};

// Any case; spaces around the marking are passed over. nullopt for a text no maker writes.
std::optional<PartMarking> read_part_marking(std::string_view text);

// Why a marking some maker writes is none of the catalogue's types ("24LC1025"); nullopt
// for any other text.
std::optional<std::string_view> why_no_type(std::string_view text);

// The known names nearest to a text that is none, nearest first and in lower case: the
// generic names and the makers' markings (without suffix). Empty when none is near.
std::vector<std::string> nearest_part_names(std::string_view text);

}  // namespace cobaltine::chips
