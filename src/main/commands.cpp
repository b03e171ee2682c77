#include "main/commands.hpp"

#include "link/port_select_dialog.hpp"

namespace cobaltine {

std::vector<MenuCommand> menu_commands() {
    return {
        {'C', PortSelectDialog},
    };
}

}  // namespace cobaltine
