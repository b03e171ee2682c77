#pragma once
// The PC's sixteen text colours on a terminal. The PC numbers them black, blue, green, cyan,
// red, magenta, brown, light grey, then the same eight bright; terminals number the eight
// red before blue (ANSI order). With 16 colours or more a bright colour is the terminal's
// own bright one (light red 12 is ANSI 9); with only 8 it is the dark one drawn bold.
#include <array>
#include <cstdint>

namespace cobaltine {

struct TerminalColour {
    int index;  // terminal colour number
    bool bold;  // bright colour faked by bold
    bool operator==(const TerminalColour&) const = default;
};

constexpr TerminalColour terminal_colour(int pc_colour, int terminal_colours) {
    constexpr std::array<int, 8> ansi_of_pc{0, 4, 2, 6, 1, 5, 3, 7};
    const int base = ansi_of_pc[static_cast<std::size_t>(pc_colour & 7)];
    const bool bright = (pc_colour & 8) != 0;
    if (!bright) return {base, false};
    return terminal_colours >= 16 ? TerminalColour{base + 8, false} : TerminalColour{base, true};
}

// An attribute byte taken apart: (bg & 7) * 16 + (fg & 15), + 80h when blinking.
constexpr int attribute_foreground(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr int attribute_background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
constexpr bool attribute_blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

}  // namespace cobaltine
