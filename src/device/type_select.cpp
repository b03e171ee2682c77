#include "device/type_select.hpp"

#include <cstdint>
#include <string>

#include "app/device_types.hpp"
#include "app/session.hpp"
#include "buffer/buffer_file.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

namespace {

constexpr char escape = 27;

constexpr std::uint8_t one_byte_mode = 0x00;
constexpr std::uint8_t two_byte_mode = 0x01;

// In code page 437: DAh C4h BFh for the top edge, B3h at the sides, C0h C4h D9h below.
constexpr std::array<std::string_view, 9> dialog_rows{
    "  \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    "  \xB3 Type select (ESC=Cancel) :             \xB3",
    "  \xB3 1. 24C00 (16x8)      7. 24C32  (4Kx8)  \xB3",
    "  \xB3 2. 24C01 (128x8)     8. 24C64  (8Kx8)  \xB3",
    "  \xB3 3. 24C02 (256x8)     9. 24C128 (16Kx8) \xB3",
    "  \xB3 4. 24C04 (512x8)     0. 24C256 (32Kx8) \xB3",
    "  \xB3 5. 24C08 (1Kx8)                        \xB3",
    "  \xB3 6. 24C16 (2Kx8)                        \xB3",
    "  \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
};

constexpr bool all_rows_have_dialog_width() {
    for (std::string_view row : dialog_rows)
        if (row.size() != type_select_dialog_width) return false;
    return true;
}
static_assert(all_rows_have_dialog_width());

}  // namespace

const std::array<std::string_view, 9> type_select_dialog_rows = dialog_rows;

void TypeSelectDialog(Session& session) {
    // Each row is printed with a line end and covers only columns 1 to 44, so the menu's
    // right half (the port name on row 13) stays in view.
    session.console.place_cursor(type_select_dialog_row, 1);
    for (std::string_view row : type_select_dialog_rows) session.console.print_line(row);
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

    SendBytes(session, "T");
    SendByte(session, type.addressing == AddressingClass::two_byte ? two_byte_mode : one_byte_mode);

    // The new buffer replaces the old one only when it is complete.
    BufferWriter buffer(session);
    for (int address = 0; address <= type.end_address; ++address) buffer.write(0x00);
    buffer.close();
}

}  // namespace cobaltine
