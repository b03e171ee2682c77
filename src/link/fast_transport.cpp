#include "link/fast_transport.hpp"

#include "app/fast_link_offer.hpp"

namespace cobaltine {

void FastTransport::begin() {
    on_fast_ = fast_.start();
    if (on_fast_) return;
    // A port that does not take the rate is no fallback; a failed enter is.
    fell_back_ = link_.fast_link != nullptr && link_.fast_link->fallen_back;
    plain_.begin();
}

Answers FastTransport::read(int first, int count, const RequestSent& sent) {
    if (!on_fast_) {
        note_plain(first);
        return plain_.read(first, count, sent);
    }
    return carried(fast_.read(first, count));
}

Answers FastTransport::write(int first, std::string_view bytes) {
    if (!on_fast_) {
        note_plain(first);
        return plain_.write(first, bytes);
    }
    return carried(fast_.write(first, bytes));
}

Answers FastTransport::carried(const std::optional<std::string>& bytes) {
    if (!bytes) {
        // The link has fallen back and sent "T": the plain commands begin as a pass does.
        on_fast_ = false;
        fell_back_ = true;
        plain_.begin();
        return {};
    }
    Answers answers;
    answers.reserve(bytes->size());
    for (const char byte : *bytes) answers.push_back(static_cast<unsigned char>(byte));
    return answers;
}

void FastTransport::note_plain(int first) {
    if (fell_back_ && !plain_from_) plain_from_ = first;
}

}  // namespace cobaltine
