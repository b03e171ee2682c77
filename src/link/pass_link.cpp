#include "link/pass_link.hpp"

#include <string>

#include "app/link_basics.hpp"
#include "services/clock.hpp"
#include "services/serial_port.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine {

namespace {

char as_byte(int value) { return static_cast<char>(static_cast<std::uint8_t>(value)); }

}  // namespace

void ResetBlockSelection(PassLink& link) {
    SendByte(link.port, wire::cmd_select);
    SendByte(link.port, wire::select_base);
    link.current_block = 0;
}

void SelectBlock(PassLink& link, int address, BlockSelectForm form) {
    const int block = address / static_cast<int>(wire::block_size);
    if (block == link.current_block || link.type.addressing != AddressingClass::one_byte) return;
    link.current_block = block;
    std::string bytes;
    if (form == BlockSelectForm::verify) bytes += as_byte(wire::verify_select_lead);
    bytes += as_byte(wire::cmd_select);
    bytes += as_byte(wire::block_select(static_cast<unsigned>(block)));
    link.port.send(bytes);
}

void SendAddressedCommand(PassLink& link, char command, int address) {
    std::string bytes{command, as_byte(address)};
    if (link.type.addressing == AddressingClass::two_byte)
        bytes += as_byte(address / static_cast<int>(wire::block_size));
    link.port.send(bytes);
}

void SendByte(SerialPort& port, int value) {
    const char byte = as_byte(value);
    port.send(std::string_view(&byte, 1));
}

bool DiscardUnasked(SerialPort& port, Clock& clock) {
    bool any = false;
    while (port.bytes_waiting() > 0) any = !port.take_waiting(clock.now()).empty() || any;
    return any;
}

int ReceiveByte(PassLink& link) { return ReceiveByte(link.port, link.clock, link.catch_up); }

Answer ReceiveAnswer(PassLink& link) { return ReceiveAnswer(link.port, link.clock, link.catch_up); }

}  // namespace cobaltine
