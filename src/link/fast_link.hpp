#pragma once
// One pass on the fast link: the enter and its confirmation (the box's whole answer, then the
// status frame), the frames with their checks and the one resend, the window of frames in
// flight, the still-fast rule, the fallback to the same frames at 9600 and the leave.
// docs/fast-link.md tells the exchange. Every wait is on the link's clock.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "link/pass_link.hpp"
#include "services/clock.hpp"

namespace cobaltine {

class FastLink {
public:
    explicit FastLink(PassLink& link) : link_(link) {}
    FastLink(const FastLink&) = delete;
    FastLink& operator=(const FastLink&) = delete;

    // Enters when the link offers it: at the fast rate, or at 9600 once the fast rate has
    // failed on this link. false when it is not offered (the pass goes on with the plain
    // commands), or when no enter took at either rate (lost()).
    bool start();

    // The chip's bytes (a read never crosses a 256-byte block), or the bytes read back after
    // a write inside one page. nullopt: not carried; the frames now run at 9600 (the pass
    // asks again), or the box no longer answers at all (lost()). ahead: the frame the pass
    // asks for next (empty: none known), sent now while the window has room; a frame already
    // sent ahead is not sent again. Replies are taken in order: what was sent ahead and is
    // not asked for next is answered and its reply thrown away.
    std::optional<std::string> read(int address, int count, const std::string& ahead = {});
    std::optional<std::string> write(int address, std::string_view data, const std::string& ahead = {});

    // Leaves fast mode and sets the port to 9600 again; nothing when not active.
    void finish();

    // The box has stopped answering frames at both rates: nothing more goes out.
    bool lost() const { return phase_ == Phase::lost; }
    // start() found the box refusing every enter: it serves no frames in the type's mode.
    bool refused() const { return phase_ == Phase::refused; }
    // Whether the chip acknowledged its select, as the status frame of the last enter said.
    std::optional<bool> chip_answers() const { return chip_answers_; }

    // The type's addressing mode, which the enter sets and the frames' form follows.
    std::uint8_t frame_mode() const;

private:
    bool enter();  // two tries at the rate, then at 9600; lost() when both fail
    bool enter_at(std::uint32_t rate);
    bool enter_once(std::uint32_t rate);  // "X" at 9600, its answer, the switch, the status
    struct InFlight {
        std::string request;
        Instant sent;
    };
    std::optional<std::string> exchange(const std::string& request, const std::string& ahead);
    bool attempt(const std::string& request, std::string& reply);
    void send_ahead(std::size_t taken);
    bool ahead_waits() const;
    std::size_t bytes_before_ahead(std::size_t taken) const;
    std::size_t awaited(const std::string& request, const std::string& reply) const;
    void send(const std::string& request);
    bool take_reply(std::string& reply);  // the reply to the oldest frame in flight
    void throw_away_in_flight();
    void wait_until_surely_plain();
    void wait_until_plain();  // after a failed enter
    void drop_until_quiet();
    void fall_back();

    // plain: the box takes the plain commands (before the enter, after a leave or a failed
    // frame); frames: entered, the frames go at rate_; lost: the box answers frames at
    // neither rate, and nothing more goes out; refused: the box refuses every enter in the
    // type's mode, and the plain commands serve the pass.
    enum class Phase { plain, frames, lost, refused };

    PassLink& link_;
    Phase phase_ = Phase::plain;
    // How the enters since start() were answered, which tells a refusing box from a lost one.
    bool every_enter_refused_ = false;  // each answered '?' alone
    bool last_enter_refused_ = false;
    std::uint32_t rate_ = 0;  // the frames' line rate of the last enter: fast, or 9600
    std::optional<bool> chip_answers_;
    int failed_exchanges_ = 0;  // in a row, each after its resend
    Instant last_frame_{0};
    std::deque<InFlight> in_flight_;  // sent, their replies not yet taken, oldest first
    std::string early_;               // bytes that came after the last reply taken
    struct Kept {
        std::string request;
        std::string reply;
    };
    std::optional<Kept> kept_;  // a whole read reply taken before the pass asked for it
    std::string ahead_;         // the frame to send ahead once the window has room
};

}  // namespace cobaltine
