#include "link/plain_transport.hpp"

#include <string>

#include "services/serial_port.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine {

PlainTransport::PlainTransport(PassLink& link, PassKind kind)
    : link_(link), select_form_(kind == PassKind::verify ? BlockSelectForm::verify : BlockSelectForm::plain) {}

void PlainTransport::begin() {
    ResetBlockSelection(link_);
    wide_block_ = 0;
}

// A one-byte type's 256-byte block, or the 64 KB block of a type past 64 KB; Verify's lead
// byte goes ahead of either "C".
void PlainTransport::select(int address) {
    SelectBlock(link_, address, select_form_);
    const int block = wide_block_of(address);
    if (!has_wide_blocks(link_.type) || block == wide_block_) return;
    wide_block_ = block;
    std::string bytes;
    if (select_form_ == BlockSelectForm::verify) bytes += static_cast<char>(wire::verify_select_lead);
    bytes += static_cast<char>(wire::cmd_select);
    bytes += static_cast<char>(wire::wide_block_select(static_cast<unsigned>(block)));
    link_.port.send(bytes);
}

Answers PlainTransport::read(int first, int count, const RequestSent& sent) {
    Answers answers;
    for (int address = first; address < first + count; ++address) {
        select(address);
        SendAddressedCommand(link_, 'R', address);
        if (sent) sent(address);
        answers.push_back(ReceiveByte(link_));
    }
    return answers;
}

Answers PlainTransport::write(int first, std::string_view bytes) {
    Answers answers;
    int address = first;
    for (const char byte : bytes) {
        select(address);
        SendAddressedCommand(link_, 'W', address);
        SendByte(link_.port, static_cast<unsigned char>(byte));
        answers.push_back(ReceiveByte(link_));
        ++address;
    }
    return answers;
}

}  // namespace cobaltine
