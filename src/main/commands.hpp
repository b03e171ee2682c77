#pragma once
// The dispatch table: every menu command the program has.
#include <vector>

#include "app/main_menu.hpp"

namespace cobaltine {

std::vector<MenuCommand> menu_commands();

}  // namespace cobaltine
