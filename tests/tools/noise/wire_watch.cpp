#include "noise/wire_watch.hpp"

#include "wire/fast_link_wire.hpp"

namespace cobaltine::noise {

namespace {

constexpr std::uint8_t letter_n = 'N', letter_r = 'R', letter_w = 'W', letter_x = 'X', letter_t = 'T', letter_c = 'C';

std::size_t parameters_of(std::uint8_t letter, bool two_byte_mode) {
    switch (letter) {
    case letter_t:
    case letter_c: return 1;
    case letter_x: return 2;
    case letter_r: return two_byte_mode ? 2 : 1;
    case letter_w: return two_byte_mode ? 3 : 2;
    default: return 0;  // "N", "F", Verify's FFh, and bytes that are no command
    }
}

}  // namespace

// How many occurrences of an aim back a byte is still tagged.
constexpr std::size_t spans_kept = 4;

void WireWatch::begin(Side& side, Aim aim, int nth) {
    std::deque<Span>& spans = side.spans[static_cast<std::size_t>(aim)];
    spans.push_back(Span{nth, side.next_index});
    if (spans.size() > spans_kept) spans.pop_front();
}

std::vector<Tag> WireWatch::tags_of(const Side& side, std::uint64_t index) {
    std::vector<Tag> tags;
    for (std::size_t a = 0; a < side.spans.size(); ++a)
        for (const Span& span : side.spans[a])
            tags.push_back(Tag{static_cast<Aim>(a), span.nth, static_cast<int>(index - span.start)});
    return tags;
}

void WireWatch::complete_command() {
    const std::uint8_t letter = *letter_;
    if (letter == letter_t) two_byte_mode_ = parameters_[0] == 1;
    if (letter == letter_x) two_byte_mode_ = parameters_[1] == 1;
    // Exchanges alternate: a new command's answer replaces one that never came.
    awaited_.reset();
    const auto owe = [this](Aim aim) { awaited_ = {aim, ++program_side_.occurrences[static_cast<std::size_t>(aim)]}; };
    if (letter == letter_n) owe(Aim::hello);
    if (letter == letter_x) owe(Aim::enter_answer);
    if (letter == letter_r) owe(Aim::plain_r_answer);
    if (letter == letter_w) owe(Aim::plain_w_answer);
    letter_.reset();
    parameters_.clear();
}

Place WireWatch::to_box(std::uint8_t byte, std::uint32_t rate) {
    Side& side = box_side_;
    if (rate != 0 && rate != wire::plain_line_rate) {
        was_fast_ = true;
        letter_.reset();
        parameters_.clear();
        awaited_.reset();
    } else {
        if (was_fast_) {
            was_fast_ = false;
            begin(side, Aim::fallback, ++side.occurrences[static_cast<std::size_t>(Aim::fallback)]);
        }
        if (!letter_) {
            letter_ = byte;
            const auto starts = [&](Aim aim) { begin(side, aim, ++side.occurrences[static_cast<std::size_t>(aim)]); };
            if (byte == letter_x) starts(Aim::enter);
            if (byte == letter_w) starts(Aim::plain_w);
            if (byte == letter_r) starts(Aim::plain_r);
        } else {
            parameters_.push_back(byte);
        }
        if (parameters_.size() == parameters_of(*letter_, two_byte_mode_)) complete_command();
    }
    const std::uint64_t index = side.next_index++;
    return Place{Direction::to_box, index, rate, tags_of(side, index)};
}

Place WireWatch::to_program(std::uint8_t /*byte*/, std::uint32_t rate) {
    Side& side = program_side_;
    if (awaited_) {
        begin(side, awaited_->first, awaited_->second);
        awaited_.reset();
    }
    const std::uint64_t index = side.next_index++;
    return Place{Direction::to_program, index, rate, tags_of(side, index)};
}

}  // namespace cobaltine::noise
