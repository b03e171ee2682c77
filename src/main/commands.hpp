#pragma once
// The dispatch table: every menu command the program has, with its key and its place on the
// menu, which is drawn from it.
#include <span>

#include "app/main_menu.hpp"

namespace cobaltine {

std::span<const MenuCommand> menu_commands();

}  // namespace cobaltine
