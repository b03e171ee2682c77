#include "link/fast_link.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "app/addressing_mode.hpp"
#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "link/fast_frames.hpp"
#include "services/link_settings.hpp"
#include "services/serial_port.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds still_fast{wire::still_fast_ms};
constexpr milliseconds surely_plain{wire::surely_plain_ms};
constexpr milliseconds switch_guard{wire::switch_guard_ms};
constexpr milliseconds frame_gap{wire::frame_gap_ms};

// A frame or an enter is tried this often in a row before the link falls back.
constexpr int tries_in_a_row = 2;

// Whether a read or write frame's cells meet another's.
bool overlap(std::string_view one, std::string_view other, std::uint8_t mode) {
    const auto cells = [mode](std::string_view frame) {
        const std::uint32_t first = wire::frame_address_of(frame, mode);
        const auto count_byte = static_cast<std::uint8_t>(frame[wire::frame_count_at(mode)]);
        return std::pair<std::uint32_t, std::uint32_t>{first, first + wire::count_of(count_byte)};
    };
    const auto [first, end] = cells(one);
    const auto [other_first, other_end] = cells(other);
    return first < other_end && other_first < end;
}

}  // namespace

bool FastLink::start() {
    if (link_.fast_link == nullptr || wire::rate_code_of(link_.fast_link->rate) == 0) return false;
    if (!FastLinkReady(*link_.fast_link, link_.port)) return false;
    FastLinkOffer& offer = *link_.fast_link;
    if (offer.refused_mode == frame_mode()) {
        phase_ = Phase::refused;
        return false;
    }
    const bool fallen_back_before = offer.fallen_back;
    every_enter_refused_ = true;
    if (enter()) return true;
    // A box that refused every enter whole, at both rates, answers: it serves no frames in
    // this mode (a box over a bus and the wide types), and the plain commands may still. The
    // rate did not fail, so other modes keep it.
    if (every_enter_refused_) {
        phase_ = Phase::refused;
        offer.refused_mode = frame_mode();
        offer.fallen_back = fallen_back_before;
        wait_until_plain();  // the box drops what comes before the line has been quiet
    }
    return false;
}

bool FastLink::enter() {
    if (!link_.fast_link->fallen_back && enter_at(link_.fast_link->rate)) return true;
    if (!link_.fast_link->fallen_back) fall_back();
    if (enter_at(wire::plain_line_rate)) return true;
    phase_ = Phase::lost;
    return false;
}

bool FastLink::enter_at(std::uint32_t rate) {
    for (int tries = 1;; ++tries) {
        if (enter_once(rate)) return true;
        link_.port.set_line_rate(wire::plain_line_rate);
        if (tries == tries_in_a_row) return false;
        wait_until_plain();
    }
}

// A box that refused the enter stayed plain and only waits for the line to be quiet; any other
// failed enter may have left it fast.
void FastLink::wait_until_plain() {
    if (!last_enter_refused_) {
        wait_until_surely_plain();
        return;
    }
    link_.clock.sleep_until(link_.clock.now() + milliseconds(2 * wire::enter_refused_quiet_ms));
}

bool FastLink::enter_once(std::uint32_t rate) {
    const std::uint8_t code = rate == wire::plain_line_rate ? wire::rate_code_framed_plain : wire::rate_code_of(rate);
    const std::uint8_t mode = frame_mode();
    const std::string request{static_cast<char>(wire::cmd_enter_fast), static_cast<char>(code),
                              static_cast<char>(mode)};
    link_.port.take_waiting(link_.clock.now());  // nothing left over counts as the answer
    link_.port.send(request);
    last_frame_ = link_.clock.now();
    // Only the whole answer switches: a flipped rate or mode byte is seen here.
    const std::string expected = wire::enter_answer(request);
    const Instant deadline = last_frame_ + answer_limit;
    std::string answer;
    while (answer.size() < expected.size() && expected.compare(0, answer.size(), answer) == 0) {
        const std::string got = link_.port.take_waiting(deadline);
        if (got.empty()) break;
        answer += got;
    }
    last_enter_refused_ = false;
    if (answer != expected) {
        drop_until_quiet();
        last_enter_refused_ = answer == std::string(1, static_cast<char>(wire::frame_refused));
        if (!last_enter_refused_) every_enter_refused_ = false;
        return false;
    }
    every_enter_refused_ = false;
    // The box switches once its answer has left it.
    if (!link_.port.set_line_rate(rate)) return false;
    last_frame_ = link_.clock.now();
    link_.clock.sleep_until(last_frame_ + switch_guard);
    rate_ = rate;
    phase_ = Phase::frames;
    // Before any data, the box says what it now serves.
    const std::string status = status_frame();
    std::string reply;
    if (!attempt(status, reply) || static_cast<std::uint8_t>(reply[1]) != code ||
        static_cast<std::uint8_t>(reply[2]) != mode) {
        phase_ = Phase::plain;
        return false;
    }
    chip_answers_ = static_cast<std::uint8_t>(reply[3]) == wire::chip_answers;
    return true;
}

std::optional<std::string> FastLink::read(int address, int count, const std::string& ahead) {
    return exchange(read_frame(address, count, frame_mode()), ahead);
}

std::optional<std::string> FastLink::write(int address, std::string_view data, const std::string& ahead) {
    return exchange(write_frame(address, data, frame_mode()), ahead);
}

std::uint8_t FastLink::frame_mode() const { return addressing_mode_byte(link_.type.type); }

std::optional<std::string> FastLink::exchange(const std::string& request, const std::string& ahead) {
    if (phase_ != Phase::frames) return std::nullopt;
    if (kept_ && kept_->request == request) {
        const std::string data(reply_data(request, kept_->reply, frame_mode()));
        kept_.reset();
        return data;
    }
    // Only a frame sent ahead for this very request counts as sent.
    if (!in_flight_.empty() && in_flight_.front().request != request) throw_away_in_flight();
    if (in_flight_.empty()) {
        // After a long pause the box may have gone plain by itself: it surely has, after a while.
        if (link_.clock.now() > last_frame_ + still_fast) {
            wait_until_surely_plain();
            link_.port.set_line_rate(wire::plain_line_rate);
            phase_ = Phase::plain;
            const std::uint32_t before = rate_;
            if (!enter()) return std::nullopt;
            if (rate_ != before) return std::nullopt;  // now at 9600: the pass asks again
        }
        early_.clear();
        link_.port.take_waiting(link_.clock.now());  // nothing left over counts as the reply
        send(request);
    }
    // The next frame travels while the box carries out this one, as long as the box surely is
    // still fast.
    if (!(kept_ && kept_->request == ahead)) ahead_ = ahead;
    std::string reply;
    bool carried = take_reply(reply);
    ahead_.clear();
    if (!carried) {
        // What went after the failed frame is answered and thrown away; the frame goes again
        // alone, once.
        throw_away_in_flight();
        kept_.reset();
        drop_until_quiet();
        carried = attempt(request, reply);
    }
    if (carried) {
        failed_exchanges_ = 0;
        return std::string(reply_data(request, reply, frame_mode()));
    }
    phase_ = Phase::plain;
    kept_.reset();
    // A box that takes every enter but fails every frame would have the pass ask forever.
    if (++failed_exchanges_ > tries_in_a_row) {
        phase_ = Phase::lost;
        wait_until_surely_plain();
        link_.port.set_line_rate(wire::plain_line_rate);
        return std::nullopt;
    }
    wait_until_surely_plain();
    link_.port.set_line_rate(wire::plain_line_rate);
    if (rate_ != wire::plain_line_rate) fall_back();
    if (!enter_at(wire::plain_line_rate)) phase_ = Phase::lost;
    return std::nullopt;
}

// The next frame goes out while the box carries out this one, once the window has a place and
// the reply bytes still to come fit the program's receive queue together (taken: the bytes of
// the oldest reply in flight already in hand), and while the box surely is still fast.
void FastLink::send_ahead(std::size_t taken) {
    if (!ahead_waits() || link_.clock.now() > last_frame_ + still_fast || bytes_before_ahead(taken) > 0) return;
    send(ahead_);
    ahead_.clear();
}

// A frame to send ahead that is not out yet, and a place for it in the window.
bool FastLink::ahead_waits() const {
    return !ahead_.empty() && in_flight_.size() < wire::frames_in_flight &&
           std::none_of(in_flight_.begin(), in_flight_.end(),
                        [this](const InFlight& f) { return f.request == ahead_; });
}

// How many more bytes of the oldest reply must come before the frame to send ahead fits the
// receive queue with the replies in flight; 0 when it fits now or none waits. A wait for the
// reply ends there, so that the frame goes out while the reply still comes.
std::size_t FastLink::bytes_before_ahead(std::size_t taken) const {
    if (!ahead_waits()) return 0;
    std::size_t to_come = wire::reply_length(ahead_, frame_mode());
    for (const InFlight& frame : in_flight_) to_come += wire::reply_length(frame.request, frame_mode());
    const std::size_t left = to_come - std::min(taken, to_come);
    return left > default_queue_size ? left - default_queue_size : 0;
}

// One frame alone, nothing else in flight.
bool FastLink::attempt(const std::string& request, std::string& reply) {
    early_.clear();
    link_.port.take_waiting(link_.clock.now());
    send(request);
    if (take_reply(reply)) return true;
    // What is left of a damaged reply must not count for the next one.
    drop_until_quiet();
    return false;
}

void FastLink::send(const std::string& request) {
    // A write into a kept read's cells changes what it says.
    if (kept_ && static_cast<std::uint8_t>(request[0]) == wire::frame_write &&
        overlap(request, kept_->request, frame_mode()))
        kept_.reset();
    link_.port.send(request);
    last_frame_ = link_.clock.now();
    in_flight_.push_back({request, last_frame_});
}

// What the wait for a reply takes next: up to where it can be judged, or where the frame to
// send ahead fits, whichever comes first.
std::size_t FastLink::awaited(const std::string& request, const std::string& reply) const {
    const std::size_t judged = reply_bytes_awaited(request, reply, frame_mode());
    const std::size_t fits = bytes_before_ahead(reply.size());
    return fits > 0 ? std::min(judged, fits) : judged;
}

// The box carries out the frames in the order they came, so each reply follows the one before:
// its time counts from when that one was taken. The bytes after a whole reply are the next
// one's beginning.
bool FastLink::take_reply(std::string& reply) {
    const InFlight frame = in_flight_.front();
    const Instant deadline =
        std::max(frame.sent, link_.clock.now()) + frame_reply_limit(frame.request, rate_, frame_mode());
    reply = std::move(early_);
    early_.clear();
    for (;;) {
        send_ahead(reply.size());
        const ReplyCheck check = check_reply(frame.request, reply, frame_mode());
        if (check == ReplyCheck::whole) {
            const std::size_t length = wire::reply_length(frame.request, frame_mode());
            early_ = reply.substr(length);
            reply.resize(length);
            in_flight_.pop_front();
            return true;
        }
        const std::string got = check == ReplyCheck::incomplete
                                    ? link_.port.take_expected(awaited(frame.request, reply), deadline)
                                    : std::string();
        if (got.empty()) {
            in_flight_.pop_front();
            return false;
        }
        reply += got;
    }
}

// Frames in flight not asked for next: the box carries each out all the same (a write writes
// what the pass would write there), so each reply is awaited; a whole read is kept for when
// the pass asks for it (a read has nothing to undo), the rest is dropped. After a reply that
// does not come whole, what is left goes with the quiet.
void FastLink::throw_away_in_flight() {
    std::string reply;
    bool whole = true;
    while (!in_flight_.empty()) {
        const std::string request = in_flight_.front().request;
        if (whole) whole = take_reply(reply);
        else in_flight_.pop_front();
        if (whole && static_cast<std::uint8_t>(request[0]) == wire::frame_read) kept_ = Kept{request, reply};
    }
    early_.clear();
    if (!whole) drop_until_quiet();
}

void FastLink::finish() {
    if (phase_ != Phase::frames) return;
    throw_away_in_flight();
    kept_.reset();
    phase_ = Phase::plain;
    if (link_.clock.now() <= last_frame_ + still_fast) {
        const std::string request = leave_frame();
        std::string reply;
        for (int tries = 1; tries <= tries_in_a_row; ++tries) {
            if (attempt(request, reply)) {
                link_.port.set_line_rate(wire::plain_line_rate);
                return;
            }
        }
        if (rate_ != wire::plain_line_rate) link_.fast_link->fallen_back = true;
    }
    wait_until_surely_plain();
    link_.port.set_line_rate(wire::plain_line_rate);
}

void FastLink::wait_until_surely_plain() {
    const Instant plain_at = last_frame_ + surely_plain;
    if (link_.clock.now() >= plain_at) return;
    if (link_.catch_up) link_.catch_up();
    link_.clock.sleep_until(plain_at);
}

// A box that babbles on is not waited for beyond a reply's time.
void FastLink::drop_until_quiet() {
    const Instant limit = link_.clock.now() + milliseconds(wire::reply_limit_ms);
    while (link_.clock.now() < limit && !link_.port.take_waiting(link_.clock.now() + frame_gap).empty()) {
    }
}

// The fast rate has failed on this link: from now on the same frames go at 9600.
void FastLink::fall_back() {
    link_.fast_link->fallen_back = true;
    wait_until_plain();
    link_.port.set_line_rate(wire::plain_line_rate);
    drop_until_quiet();
}

}  // namespace cobaltine
