#include "chips/chip_catalogue.hpp"

#include <cctype>

#include "chips/makers_parts.hpp"

namespace cobaltine::chips {

namespace {

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::optional<ChipType> chip_type_named(std::string_view name) {
    for (const Chip& row : chip_catalogue)
        if (same_letters(row.name, name)) return row.type;
    return std::nullopt;
}

std::optional<ChipType> chip_type_of_key(char key) {
    if (key == 0) return std::nullopt;
    for (const Chip& row : chip_catalogue)
        if (row.key == key) return row.type;
    return std::nullopt;
}

bool makes_page(ChipType type, std::size_t page) {
    if (page == chip(type).page) return true;
    for (const MakersPart& part : makers_parts())
        if (part.type == type && part.variant.page == page) return true;
    return false;
}

}  // namespace cobaltine::chips
