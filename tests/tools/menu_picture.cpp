// menu-picture: prints the main menu as docs/menu.md shows it (see support/menu_picture.hpp).
// After a change of the menu: build/bin/menu-picture, and paste its output into docs/menu.md.
#include <iostream>

#include "support/menu_picture.hpp"

int main() {
    std::cout << cobaltine::testing::main_menu_picture();
    return 0;
}
