#include "avrbox/link_log.hpp"

#include "box/core/box_framing.hpp"

namespace cobaltine::avrbox {

void LinkLog::from_pc(std::uint8_t byte, Duration since_start) {
    if (pending_.empty()) {
        finish();
        if (box::command_length(byte, two_byte_mode_) == 0) {
            log_.add(box::format_log_line(since_start, std::string(1, static_cast<char>(byte)), {}));
            return;
        }
    }
    pending_ += static_cast<char>(byte);
    const auto letter = static_cast<std::uint8_t>(pending_[0]);
    if (pending_.size() < box::command_length(letter, two_byte_mode_)) return;
    if (letter == box::cmd_type && static_cast<std::uint8_t>(pending_[1]) <= 1) two_byte_mode_ = pending_[1] == 1;
    std::optional<std::size_t> answer_length;
    if (letter == box::cmd_type || letter == box::cmd_select) answer_length = 0;
    else if (letter != box::cmd_firmware) answer_length = 1;
    open_ = Open{pending_, {}, answer_length, since_start};
    pending_.clear();
    if (answer_length == 0) finish();
}

void LinkLog::from_box(std::uint8_t byte, Duration since_start) {
    if (!open_) {
        // Nothing asked for it; shown as an answer to no bytes.
        log_.add(box::format_log_line(since_start, {}, std::string(1, static_cast<char>(byte))));
        return;
    }
    open_->answer += static_cast<char>(byte);
    if (open_->answer_length && open_->answer.size() >= *open_->answer_length) finish();
}

void LinkLog::settle() { finish(); }

void LinkLog::finish() {
    if (!open_) return;
    log_.add(box::format_log_line(open_->at, open_->command, open_->answer));
    open_.reset();
}

}  // namespace cobaltine::avrbox
