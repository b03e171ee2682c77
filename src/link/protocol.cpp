#include "link/protocol.hpp"

#include <string>

#include "app/device_types.hpp"
#include "app/link_basics.hpp"
#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "services/screen.hpp"

namespace cobaltine {

void SendBytes(Session& session, std::string_view bytes) { session.channels.serial().send(bytes); }

void SendByte(Session& session, int value) {
    const char byte = static_cast<char>(static_cast<std::uint8_t>(value));
    SendBytes(session, std::string_view(&byte, 1));
}

int HardwareCheck(Session& session, int port_state) {
    int result = -1;
    if (port_state == 1) {
        SendBytes(session, "N");
        result = ReceiveByte(session);
    }
    if (result == -1) {
        session.console.place_cursor(20, 1);
        // The row may hold the longer "Port not open" warning: the message clears it all.
        std::string message = "Hardware not found !";
        message.resize(Screen::columns, ' ');
        session.console.print_line(message);
        session.speaker.beep();
        WaitForKey(session);
    }
    return result;
}

void ResetBlockSelection(Session& session) {
    SendBytes(session, "C");
    SendByte(session, device_select_base);
    session.current_block = 0;
}

void SelectBlock(Session& session, int address, BlockSelectForm form) {
    const int block = address / 256;
    if (block == session.current_block ||
        addressing_class(session.state.device_type) != AddressingClass::one_byte)
        return;
    session.current_block = block;
    std::string bytes;
    if (form == BlockSelectForm::verify) bytes += '\xFF';
    bytes += 'C';
    bytes += static_cast<char>(device_select_byte(block));
    SendBytes(session, bytes);
}

void SendAddressedCommand(Session& session, char command, int address) {
    std::string bytes{command, static_cast<char>(address & 0xFF)};
    if (addressing_class(session.state.device_type) == AddressingClass::two_byte)
        bytes += static_cast<char>((address / 256) & 0xFF);
    SendBytes(session, bytes);
}

}  // namespace cobaltine
