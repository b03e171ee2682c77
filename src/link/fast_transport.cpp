#include "link/fast_transport.hpp"

#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "link/fast_frames.hpp"

namespace cobaltine {

void FastTransport::begin() {
    if (fast_.start()) {
        way_ = Way::frames;
        if (link_.command_line && fast_.chip_answers() == false) link_.fault = LinkFault{LinkFault::Kind::no_chip, 0};
        return;
    }
    if (fast_.lost()) {
        way_ = Way::lost;
        if (link_.command_line) link_.fault = LinkFault{LinkFault::Kind::stopped_answering, 0};
        return;
    }
    // A port that does not take the rate, or a box that serves no frames in this mode: the box
    // gets the plain commands.
    way_ = Way::plain;
    plain_.begin();
}

void FastTransport::end() {
    if (way_ == Way::plain) plain_.end();
    else fast_.finish();
}

Answers FastTransport::read(int first, int count, const RequestSent& sent) {
    if (way_ == Way::plain) return plain_.read(first, count, sent);
    note_fallback(first);
    if (way_ == Way::lost || link_.fault) return Answers(static_cast<std::size_t>(count), no_answer);
    return carried(fast_.read(first, count, ahead_of(first, count)), first, count);
}

Answers FastTransport::write(int first, std::string_view bytes) {
    if (way_ == Way::plain) return plain_.write(first, bytes);
    const auto count = static_cast<int>(bytes.size());
    note_fallback(first);
    if (way_ == Way::lost || link_.fault) return Answers(static_cast<std::size_t>(count), no_answer);
    return carried(fast_.write(first, bytes, ahead_of(first, count)), first, count);
}

Answers FastTransport::carried(const std::optional<std::string>& bytes, int first, int count) {
    if (!bytes) {
        if (!fast_.lost()) return {};  // the frames go on at 9600: the pass asks again
        way_ = Way::lost;
        if (link_.command_line) link_.fault = LinkFault{LinkFault::Kind::stopped_answering, first};
        return Answers(static_cast<std::size_t>(count), no_answer);
    }
    Answers answers;
    answers.reserve(bytes->size());
    for (const char byte : *bytes) answers.push_back(static_cast<unsigned char>(byte));
    return answers;
}

std::string FastTransport::ahead_of(int first, int count) const {
    if (!next_) return {};
    const std::optional<NextRun> next = next_(first, count);
    if (!next) return {};
    const std::uint8_t mode = fast_.frame_mode();
    return next->bytes ? write_frame(next->first, *next->bytes, mode) : read_frame(next->first, next->count, mode);
}

// The first address that the frames carried at 9600 after the fast rate had failed.
void FastTransport::note_fallback(int first) {
    if (link_.fast_link != nullptr && link_.fast_link->fallen_back && !plain_from_) plain_from_ = first;
}

}  // namespace cobaltine
