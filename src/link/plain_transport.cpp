#include "link/plain_transport.hpp"

namespace cobaltine {

PlainTransport::PlainTransport(PassLink& link, PassKind kind)
    : link_(link), select_form_(kind == PassKind::verify ? BlockSelectForm::verify : BlockSelectForm::plain) {}

void PlainTransport::begin() { ResetBlockSelection(link_); }

Answers PlainTransport::read(int first, int count, const RequestSent& sent) {
    Answers answers;
    for (int address = first; address < first + count; ++address) {
        SelectBlock(link_, address, select_form_);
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
        SelectBlock(link_, address, select_form_);
        SendAddressedCommand(link_, 'W', address);
        SendByte(link_.port, static_cast<unsigned char>(byte));
        answers.push_back(ReceiveByte(link_));
        ++address;
    }
    return answers;
}

}  // namespace cobaltine
