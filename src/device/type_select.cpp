#include "device/type_select.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "app/addressing_mode.hpp"
#include "app/device_types.hpp"
#include "app/session.hpp"
#include "buffer/buffer_file.hpp"
#include "link/protocol.hpp"
#include "services/frame.hpp"

namespace cobaltine {

namespace {

constexpr char escape = 27;

// The dialog lists the types that have a key, smallest first (so the 24C256's 0 comes after
// 9), in two columns: the first six at the left, the rest beside them.
constexpr std::size_t dialog_inner = type_select_dialog_width - 4;
constexpr std::size_t left_column_types = 6;
constexpr std::size_t left_column_width = 21;
constexpr std::string_view dialog_title = "Type select (ESC=Cancel) :";

std::string_view entry(std::size_t index) {
    for (const chips::Chip& chip : chips::chip_catalogue) {
        if (chip.key == 0) continue;
        if (index-- == 0) return chip.dialog_entry;
    }
    return {};
}

std::string list_row(std::size_t index) {
    std::string row(entry(index));
    row.resize(left_column_width, ' ');
    return row + std::string(entry(index + left_column_types));
}

std::vector<std::string> dialog_rows() {
    const std::string margin = "  ";
    std::vector<std::string> rows{margin + frame::top(dialog_inner)};
    rows.push_back(margin + frame::side(" " + std::string(dialog_title), dialog_inner));
    for (std::size_t i = 0; i < left_column_types; ++i)
        rows.push_back(margin + frame::side(" " + list_row(i), dialog_inner));
    rows.push_back(margin + frame::bottom(dialog_inner));
    return rows;
}

}  // namespace

void TypeSelectDialog(Session& session) {
    // Each row is printed with a line end and covers only columns 1 to 44, so the menu's
    // right half (the port name on row 13) stays in view.
    session.console.place_cursor(type_select_dialog_row, 1);
    for (const std::string& row : dialog_rows()) session.console.print_line(row);
}

void TypeSelect(Session& session) {
    if (HardwareCheck(session) == Hardware::not_found) return;
    TypeSelectDialog(session);

    // Only a digit or ESC ends the dialog; every other key, extended ones included, is dropped.
    std::string key;
    do {
        key = session.console.wait_key();
    } while (key.size() != 1 || (key[0] != escape && !device_type_of_key(key[0])));

    if (key[0] == escape) return;
    session.state.device_type = *device_type_of_key(key[0]);
    SetDeviceType(session);
}

void SetDeviceType(Session& session) {
    const DeviceTypeInfo& type = device_type_info(session.state.device_type);

    SendAddressingMode(session);

    // The new buffer replaces the old one only when it is complete.
    BufferWriter buffer(session);
    for (int address = 0; address <= type.end_address; ++address) buffer.write(0x00);
    buffer.close();
}

}  // namespace cobaltine
