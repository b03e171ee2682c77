#include "main/commands.hpp"

#include <array>

#include "app/working_state.hpp"
#include "buffer/buffer_display.hpp"
#include "buffer/clear_buffer.hpp"
#include "buffer/dir_listing.hpp"
#include "buffer/load_save.hpp"
#include "device/device_commands.hpp"
#include "device/type_select.hpp"
#include "link/port_select_dialog.hpp"
#include "services/screen.hpp"

namespace cobaltine {
namespace {

std::string_view port_name(const WorkingState& state) { return state.port_name; }

// In the order in which the choice is compared with the keys.
constexpr std::array commands{
    MenuCommand{'1', "DIR", {5, 3}, DirListing},
    MenuCommand{'2', "Load BIN file to memory buffer", {6, 3}, LoadBinFile},
    MenuCommand{'3', "Save memory buffer to disk", {7, 3}, SaveBinFile},
    MenuCommand{'4', "Display memory buffer", {8, 3}, DisplayMemoryBuffer},
    MenuCommand{'5', "Clear buffer (fill with FFh)", {9, 3}, ClearBuffer},
    MenuCommand{'C', "Select port", {13, 50}, PortSelectDialog, port_name},
    MenuCommand{'T', "Type select", {11, 3}, TypeSelect},
    MenuCommand{'B', "Blank check", {12, 3}, BlankCheck},
    MenuCommand{'E', "Erase (fill with FFh)", {15, 3}, Erase},
    MenuCommand{'P', "Program", {16, 3}, Program},
    MenuCommand{'R', "Read", {14, 3}, ReadDevice},
    MenuCommand{'D', "Display", {13, 3}, DeviceDisplay},
    MenuCommand{'V', "Verify", {17, 3}, Verify},
    MenuCommand{'Q', "Quit", {18, 3}, Quit, nullptr, true},
};

constexpr bool keys_are_upper_case_and_unique() {
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const char key = commands[i].key;
        if (key >= 'a' && key <= 'z') return false;
        for (std::size_t j = i + 1; j < commands.size(); ++j)
            if (commands[j].key == key) return false;
    }
    return true;
}
static_assert(keys_are_upper_case_and_unique());

// The column after an entry's "K. Text"; an entry with a detail runs to the end of its row.
constexpr int end_column(const MenuCommand& command) {
    if (command.detail) return Screen::columns + 1;
    return command.place.column + 3 + static_cast<int>(command.text.size());
}

// Each entry in the command rows, left of the box where it shares a row with it, and clear
// of every other entry on its row.
constexpr bool entries_fit() {
    for (const MenuCommand& a : commands) {
        if (a.place.row < first_menu_command_row || a.place.row > last_menu_command_row) return false;
        if (a.place.row <= menu_box_last_row && end_column(a) > menu_box_column) return false;
        for (const MenuCommand& b : commands)
            if (&a != &b && a.place.row == b.place.row && a.place.column <= b.place.column &&
                end_column(a) > b.place.column)
                return false;
    }
    return true;
}
static_assert(entries_fit());

}  // namespace

std::span<const MenuCommand> menu_commands() { return commands; }

}  // namespace cobaltine
