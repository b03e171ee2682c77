#include "cli/progress_board.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/hex_text.hpp"

namespace cobaltine::cli {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
constexpr int bar_width = 24;
constexpr std::size_t line_limit = 79;  // within an 80-column terminal, without its wrap
constexpr std::size_t label_width = 16;
constexpr std::string_view ellipsis = "...";

double seconds_since(const Clock& clock, Instant started) {
    return std::chrono::duration<double>(clock.now() - started).count();
}

}  // namespace

ProgressBoard::ProgressBoard(std::ostream& err, ProgressStyle style, std::vector<std::string> labels)
    : err_(err), style_(style) {
    for (std::string& label : labels) {
        Slot slot;
        slot.label = std::move(label);
        slots_.push_back(std::move(slot));
    }
}

std::string ProgressBoard::shortened(const std::string& text, std::size_t width) {
    if (text.size() <= width) return text;
    if (width <= ellipsis.size()) return text.substr(0, width);
    const std::size_t kept = width - ellipsis.size();
    const std::size_t head = kept / 2;
    return text.substr(0, head) + std::string(ellipsis) + text.substr(text.size() - (kept - head));
}

std::string ProgressBoard::final_line(const std::string& label, int done, int address, int total, double seconds,
                                      const std::string& outcome) {
    std::string line = bar_line(label, done, address, total, seconds);
    line = line.substr(0, line.rfind("  ") + 2) + outcome;
    if (line.size() <= line_limit) return line;
    // Too long with the bar: without it; still too long, the outcome shortened in its middle.
    line.erase(label_width + 1, static_cast<std::size_t>(bar_width) + 3);  // "[", the bar, "] "
    if (line.size() <= line_limit) return line;
    const std::size_t outcome_start = line.size() - outcome.size();
    return line.substr(0, outcome_start) + shortened(outcome, line_limit - outcome_start);
}

std::string ProgressBoard::bar_line(const std::string& label, int done, int address, int total, double seconds) {
    // A pass may read pages about its range first (the backup): the bar never runs past its end.
    done = std::clamp(done, 0, std::max(total, 0));
    const int filled = total > 0 ? done * bar_width / total : 0;
    std::string line = shortened(label, label_width);
    line.resize(label_width + 1, ' ');
    line += '[' + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(bar_width - filled), '-') + "] ";
    char text[96];
    const double rate = seconds > 0 ? done / seconds : 0;
    const int left = rate > 0 ? static_cast<int>(std::lround((total - done) / rate)) : -1;
    std::snprintf(text, sizeof text, "%3d%%  %s  %5.0f B/s  ", total > 0 ? done * 100 / total : 0,
                  address_text(address).c_str(), rate);
    line += text;
    if (left < 0) {
        line += "-:-- left";
    } else {
        std::snprintf(text, sizeof text, "%d:%02d left", left / 60, left % 60);
        line += text;
    }
    return line;
}

void ProgressBoard::start(std::size_t slot, const Clock& clock, int total, int first) {
    if (style_ == ProgressStyle::none) return;
    std::lock_guard lock(mutex_);
    Slot& s = slots_.at(slot);
    s.clock = &clock;
    s.started = clock.now();
    s.total = total;
    s.done = 0;
    s.address = first;
    if (style_ == ProgressStyle::bar) draw_board(true);
}

void ProgressBoard::at(std::size_t slot, int done, int address) {
    if (style_ == ProgressStyle::none) return;
    std::lock_guard lock(mutex_);
    Slot& s = slots_.at(slot);
    s.done = std::clamp(done, 0, std::max(s.total, 0));
    s.address = address;
    if (style_ == ProgressStyle::bar) return draw_board(false);
    const int tenths = s.total > 0 ? s.done * 10 / s.total : 0;
    if (tenths > s.tenths_told) {
        s.tenths_told = tenths;
        err_ << s.label << ": " << tenths * 10 << "% (" << address_text(s.address) << ")\n" << std::flush;
    }
}

void ProgressBoard::finish(std::size_t slot, int done, int address, const std::string& outcome) {
    if (style_ == ProgressStyle::none) return;
    std::lock_guard lock(mutex_);
    Slot& s = slots_.at(slot);
    s.done = done;
    s.address = address;
    s.outcome = outcome;
    if (style_ == ProgressStyle::bar) return draw_board(true);
    err_ << s.label << ": " << outcome << "\n" << std::flush;
}

void ProgressBoard::tell(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (style_ != ProgressStyle::bar || !drawn_) {
        err_ << line << "\n" << std::flush;
        return;
    }
    // Over the board's first line; the board is drawn again below it.
    err_ << "\x1b[" << slots_.size() << "F\r" << line << "\x1b[K\n" << std::flush;
    drawn_ = false;
    draw_board(true);
}

void ProgressBoard::close() {
    std::lock_guard lock(mutex_);
    if (style_ == ProgressStyle::bar && drawn_) err_ << std::flush;
    drawn_ = false;
}

void ProgressBoard::draw_board(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    std::string text;
    // Back to the board's first line, each line rewritten and cleared to its end.
    if (drawn_) text += "\x1b[" + std::to_string(slots_.size()) + "F";
    for (const Slot& s : slots_) {
        text += "\r";
        if (!s.clock) {
            text += shortened(s.label, line_limit);
        } else {
            const double seconds = seconds_since(*s.clock, s.started);
            // Once the pass is over, its outcome stands where the time left stood. A line that
            // wrapped would throw the way back to the board's first line off.
            text += s.outcome.empty() ? bar_line(s.label, s.done, s.address, s.total, seconds)
                                      : final_line(s.label, s.done, s.address, s.total, seconds, s.outcome);
        }
        text += "\x1b[K\n";
    }
    drawn_ = true;
    err_ << text << std::flush;
}

}  // namespace cobaltine::cli
