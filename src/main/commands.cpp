#include "main/commands.hpp"

#include "buffer/buffer_display.hpp"
#include "buffer/clear_buffer.hpp"
#include "buffer/dir_listing.hpp"
#include "buffer/load_save.hpp"
#include "device/device_commands.hpp"
#include "device/type_select.hpp"
#include "link/port_select_dialog.hpp"

namespace cobaltine {

std::vector<MenuCommand> menu_commands() {
    return {
        {'1', DirListing},
        {'2', LoadBinFile},
        {'3', SaveBinFile},
        {'4', DisplayMemoryBuffer},
        {'5', ClearBuffer},
        {'C', PortSelectDialog},
        {'T', TypeSelect},
        {'B', BlankCheck},
        {'E', Erase},
        {'P', Program},
        {'R', ReadDevice},
        {'D', DeviceDisplay},
        {'V', Verify},
    };
}

}  // namespace cobaltine
