#include "link/plain_transport.hpp"

#include <string>

#include "app/link_basics.hpp"
#include "services/clock.hpp"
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

void PlainTransport::end() {
    if (!link_.command_line || link_.fault || last_answered_ < 0) return;
    if (!link_.port.take_waiting(link_.clock.now() + late_byte_settle).empty())
        link_.fault = LinkFault{LinkFault::Kind::out_of_turn, last_answered_};
}

bool PlainTransport::ready() {
    if (link_.fault) return false;
    const bool unasked = DiscardUnasked(link_.port, link_.clock);
    // A byte that came after the answer was taken means that answer was someone else's.
    if (unasked && link_.command_line && last_answered_ >= 0) {
        link_.fault = LinkFault{LinkFault::Kind::out_of_turn, last_answered_};
        return false;
    }
    return true;
}

int PlainTransport::answer(int address) {
    const auto [value, more] = ReceiveAnswer(link_);
    if (more && link_.command_line) {
        link_.fault = LinkFault{LinkFault::Kind::out_of_turn, address};
        return no_answer;
    }
    if (value == no_answer) {
        if (silent_++ == 0) silent_from_ = address;
        if (link_.command_line && silent_ >= silent_answers_to_stop)
            link_.fault = LinkFault{LinkFault::Kind::stopped_answering, silent_from_};
        return value;
    }
    silent_ = 0;
    last_answered_ = address;
    return value;
}

Answers PlainTransport::read(int first, int count, const RequestSent& sent) {
    Answers answers;
    for (int address = first; address < first + count; ++address) {
        if (!ready()) {
            answers.push_back(no_answer);
            continue;
        }
        select(address);
        SendAddressedCommand(link_, static_cast<char>(wire::cmd_read), address);
        if (sent) sent(address);
        answers.push_back(answer(address));
    }
    return answers;
}

Answers PlainTransport::write(int first, std::string_view bytes) {
    Answers answers;
    int address = first;
    for (const char byte : bytes) {
        if (!ready()) {
            answers.push_back(no_answer);
            ++address;
            continue;
        }
        select(address);
        SendAddressedCommand(link_, static_cast<char>(wire::cmd_write), address);
        SendByte(link_.port, static_cast<unsigned char>(byte));
        answers.push_back(answer(address));
        ++address;
    }
    return answers;
}

}  // namespace cobaltine
