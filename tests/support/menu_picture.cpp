#include "support/menu_picture.hpp"

#include <vector>

#include "services/cp437.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {

std::string main_menu_picture() {
    Rig rig({.com1 = std::string(menu_picture_box), .com2 = std::nullopt});
    rig.start_up();
    rig.type_line("");  // an empty choice: the menu stays as drawn, the prompt included
    rig.menu_pass();

    std::vector<std::string> rows;
    for (int r = 1; r <= Screen::rows; ++r) rows.push_back(cp437::to_utf8(rig.row(r)));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string picture;
    for (const std::string& row : rows) picture += row + "\n";
    return picture;
}

}  // namespace cobaltine::testing
