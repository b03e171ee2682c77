#pragma once
// One pass on the fast link: the enter and its confirmation (the box's whole answer, then the
// status frame), the frames with their checks and the one resend, the still-fast rule, the
// fallback to the same frames at 9600 and the leave. docs/fast-link.md tells the exchange.
// Every wait is on the link's clock.
#include <cstdint>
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
    // asks again), or the box no longer answers at all (lost()).
    std::optional<std::string> read(int address, int count);
    std::optional<std::string> write(int address, std::string_view data);

    // Leaves fast mode and sets the port to 9600 again; nothing when not active.
    void finish();

    // The box has stopped answering frames at both rates: nothing more goes out.
    bool lost() const { return lost_; }
    // Whether the chip acknowledged its select, as the status frame of the last enter said.
    std::optional<bool> chip_answers() const { return chip_answers_; }

private:
    std::uint8_t frame_mode() const;
    bool enter();  // two tries at the rate, then at 9600; lost() when both fail
    bool enter_at(std::uint32_t rate);
    bool enter_once(std::uint32_t rate);  // "X" at 9600, its answer, the switch, the status
    std::optional<std::string> exchange(const std::string& request);
    bool attempt(const std::string& request, std::string& reply);
    void wait_until_surely_plain();
    void drop_until_quiet();
    void fall_back();

    PassLink& link_;
    bool active_ = false;
    bool lost_ = false;
    std::uint32_t rate_ = 0;  // the frames' line rate once entered
    std::optional<bool> chip_answers_;
    int failed_exchanges_ = 0;  // in a row, each after its resend
    Instant last_frame_{0};
};

}  // namespace cobaltine
