#pragma once
// One pass on the fast link: the enter, the frames with their checks and the one resend,
// the still-fast rule, the fallback to the plain commands and the leave. docs/fast-link.md
// tells the exchange. Every wait is on the link's clock.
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

    // Enters when the link offers it. false when it does not, or when the enter failed twice
    // and fell back ("T" went out): the pass then goes on with the plain commands.
    bool start();

    // The chip's bytes (a read never crosses a 256-byte block), or the bytes read back after
    // a write inside one page. nullopt: the link fell back, and the plain commands go on.
    std::optional<std::string> read(int address, int count);
    std::optional<std::string> write(int address, std::string_view data);

    // Leaves fast mode and sets the port to 9600 again; nothing when not active.
    void finish();

private:
    bool enter();       // two tries, then the fallback
    bool enter_once();  // "X" at 9600, the answer, the switch
    std::optional<std::string> exchange(const std::string& request);
    bool attempt(const std::string& request, std::string& reply);
    void wait_until_surely_plain();
    void drop_until_quiet();
    void fall_back();

    PassLink& link_;
    bool active_ = false;
    Instant last_frame_{0};
};

}  // namespace cobaltine
