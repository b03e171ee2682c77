#include "avrbox/link_log.hpp"

#include <chrono>

#include "sim/box_framing.hpp"
#include "wire/box_commands.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::avrbox {

// The length of the command or frame that pending_ starts: 0 when its first byte starts
// none, frame_length_unknown while a write frame lacks its count.
std::size_t LinkLog::pending_length() const {
    if (fast_) return sim::fast_frame_length(pending_, mode_);
    return sim::command_length(static_cast<std::uint8_t>(pending_[0]), wire::sends_high_byte(mode_), true);
}

// The answer's length of the whole command in pending_ (nothing: until the firmware idles).
std::optional<std::size_t> LinkLog::answer_length() const {
    const auto letter = static_cast<std::uint8_t>(pending_[0]);
    if (fast_) return wire::reply_length(pending_, mode_);
    if (letter == wire::cmd_type || letter == wire::cmd_select) return 0;
    if (letter == wire::cmd_enter_fast) return wire::enter_answer_length;
    if (letter == wire::cmd_firmware) return std::nullopt;
    return 1;
}

void LinkLog::from_pc(std::uint8_t byte, Duration since_start, bool fast) {
    // The firmware drops a frame whose bytes stop for longer than the gap.
    if (!pending_.empty() && fast_ && since_start - last_byte_at_ > std::chrono::milliseconds(wire::frame_gap_ms))
        write_pending();
    const Duration gap = since_start - last_byte_at_;
    last_byte_at_ = since_start;
    // The frames at the plain rate: as framed as at a fast one, until the leave or the idle limit.
    if (framed_plain_ && gap > std::chrono::milliseconds(wire::box_idle_limit_ms)) framed_plain_ = false;
    fast = fast || framed_plain_;
    if (refused_enter_) {
        // After an enter it refused, the firmware drops bytes until the line has been quiet.
        if (gap <= std::chrono::milliseconds(wire::enter_refused_quiet_ms)) {
            finish();
            log_.add(sim::format_log_line(since_start, std::string(1, static_cast<char>(byte)), {}));
            return;
        }
        refused_enter_ = false;
    }
    if (pending_.empty()) {
        finish();
        fast_ = fast;
        pending_at_ = since_start;
    }
    pending_ += static_cast<char>(byte);
    const std::size_t length = pending_length();
    if (length == 0) {
        write_pending();
        return;
    }
    if (length == sim::frame_length_unknown || pending_.size() < length) return;
    const auto letter = static_cast<std::uint8_t>(pending_[0]);
    if (!fast_ && letter == wire::cmd_type && wire::plain_mode(static_cast<std::uint8_t>(pending_[1])))
        mode_ = static_cast<std::uint8_t>(pending_[1]);
    const std::optional<std::size_t> answer = answer_length();
    open_ = Open{pending_, {}, answer, fast_ || letter == wire::cmd_enter_fast, since_start};
    pending_.clear();
    if (answer == 0) finish();
}

// A byte or a partial frame that the firmware drops, logged with no answer.
void LinkLog::write_pending() {
    finish();
    log_.add(sim::format_log_line(pending_at_, pending_, {}));
    pending_.clear();
}

void LinkLog::from_box(std::uint8_t byte, Duration since_start) {
    if (!open_) {
        // Nothing asked for it; shown as an answer to no bytes.
        log_.add(sim::format_log_line(since_start, {}, std::string(1, static_cast<char>(byte))));
        return;
    }
    open_->answer += static_cast<char>(byte);
    if (open_->refusable && open_->answer == std::string(1, static_cast<char>(wire::frame_refused))) {
        refused_enter_ = static_cast<std::uint8_t>(open_->command[0]) == wire::cmd_enter_fast && !fast_;
        finish();
        return;
    }
    if (open_->answer_length && open_->answer.size() >= *open_->answer_length) {
        // The mode of an "X" that was taken stays once the box is plain again.
        if (static_cast<std::uint8_t>(open_->command[0]) == wire::cmd_enter_fast &&
            static_cast<std::uint8_t>(open_->answer[0]) == wire::cmd_enter_fast)
            mode_ = static_cast<std::uint8_t>(open_->command[2]);
        if (static_cast<std::uint8_t>(open_->command[0]) == wire::cmd_enter_fast && !fast_)
            framed_plain_ = open_->answer[0] == wire::cmd_enter_fast &&
                            static_cast<std::uint8_t>(open_->command[1]) == wire::rate_code_framed_plain;
        if (fast_ && static_cast<std::uint8_t>(open_->command[0]) == wire::frame_leave) framed_plain_ = false;
        finish();
    }
}

void LinkLog::settle() { finish(); }

void LinkLog::finish() {
    if (!open_) return;
    log_.add(sim::format_log_line(open_->at, open_->command, open_->answer));
    open_.reset();
}

}  // namespace cobaltine::avrbox
