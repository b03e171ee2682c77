#pragma once
// The main menu as it first appears with the built-in box on COM1, drawn by the program's own
// start-up and main loop on the screen model and written out as UTF-8 text (code page 437
// glyphs, trailing blanks and empty rows at the bottom left off). docs/menu.md shows it;
// build/bin/menu-picture prints it, and a test keeps the two equal.
#include <string>
#include <string_view>

namespace cobaltine::testing {

// The box behind COM1 for the picture: the same firmware text as `make run` shows.
inline constexpr std::string_view menu_picture_box = "version=2.4 (built-in box),timing=fast";

std::string main_menu_picture();

}  // namespace cobaltine::testing
