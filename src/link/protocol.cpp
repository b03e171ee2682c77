#include "link/protocol.hpp"

#include <string>

#include "app/device_types.hpp"
#include "app/link_basics.hpp"
#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

namespace {

char as_byte(int value) { return static_cast<char>(static_cast<std::uint8_t>(value)); }

}  // namespace

void SendBytes(Session& session, std::string_view bytes) { session.channels.serial().send(bytes); }

void SendByte(Session& session, int value) {
    const char byte = as_byte(value);
    SendBytes(session, std::string_view(&byte, 1));
}

Hardware HardwareCheck(Session& session) {
    int answer = no_answer;
    if (session.state.port_state == 1) {
        SendBytes(session, "N");
        answer = ReceiveByte(session);
    }
    if (answer != no_answer) return Hardware::found;
    session.console.place_cursor(20, 1);
    session.console.print_line("Hardware not found !");
    session.speaker.beep();
    WaitForKey(session);
    return Hardware::not_found;
}

void ResetBlockSelection(PassLink& link) {
    link.port.send("C");
    SendByte(link, device_select_base);
    link.current_block = 0;
}

void SelectBlock(PassLink& link, int address, BlockSelectForm form) {
    const int block = address / 256;
    if (block == link.current_block || link.type.addressing != AddressingClass::one_byte) return;
    link.current_block = block;
    std::string bytes;
    if (form == BlockSelectForm::verify) bytes += '\xFF';
    bytes += 'C';
    bytes += as_byte(device_select_byte(block));
    link.port.send(bytes);
}

void SendAddressedCommand(PassLink& link, char command, int address) {
    std::string bytes{command, as_byte(address)};
    if (link.type.addressing == AddressingClass::two_byte) bytes += as_byte(address / 256);
    link.port.send(bytes);
}

void SendByte(PassLink& link, int value) {
    const char byte = as_byte(value);
    link.port.send(std::string_view(&byte, 1));
}

int ReceiveByte(PassLink& link) { return ReceiveByte(link.port, link.clock, link.catch_up); }

}  // namespace cobaltine
