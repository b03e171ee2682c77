#pragma once
// Single-line frames in code page 437, for the boxes of the menu and the dialogs: a frame
// of inner width n is n + 2 cells wide, its corners and sides drawn from these codes.
#include <cstddef>
#include <string>
#include <string_view>

namespace cobaltine::frame {

inline constexpr char top_left = '\xDA';
inline constexpr char top_right = '\xBF';
inline constexpr char bottom_left = '\xC0';
inline constexpr char bottom_right = '\xD9';
inline constexpr char horizontal = '\xC4';
inline constexpr char vertical = '\xB3';

std::string top(std::size_t inner);
std::string bottom(std::size_t inner);
// The text between the two sides, padded with blanks (cut) to the inner width.
std::string side(std::string_view text, std::size_t inner);

}  // namespace cobaltine::frame
