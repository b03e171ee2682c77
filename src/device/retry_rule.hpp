#pragma once
// The retry rule of Program, Erase and Verify, in one place: an address is tried at most
// attempts_per_address times in a row (Verify's address 0 once less), each mismatch (a wrong
// byte or none) is followed by a RetryPause, the observer hears the address before each
// repeat and, between the pauses, is asked whether to stop, so that a stop is seen within one
// pause. Which addresses needed more tries is kept for the pass's report.
#include <functional>
#include <optional>
#include <vector>

#include "device/pass_runs.hpp"
#include "device/passes.hpp"
#include "link/chip_transport.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

// Program, Erase and Verify: runs carried by carry(first, last) (a page written and read
// back, or a block read), each answer compared with expected(address); a byte that does not
// check is carried again alone. go_past(difference) says whether to go on past an address that
// has had its tries.
struct CheckedWalk {
    std::optional<CheckFailure> gave_up_at;  // the address that had its tries, not gone past
    int addresses_done = 0;
    bool stopped = false;
    TransportReport transport;
};

struct CheckedPass {
    RunKind kind;
    int tries_at_address_0;
    std::function<Answers(int first, int last)> carry;
    std::function<int(int address)> expected;
    std::function<bool(const CheckFailure& difference)> go_past;
    // The command line's Verify: a difference is confirmed once and for all, without
    // RetryPauses; a run of the frames that differs anywhere is carried once more and the
    // second answers count (a run of the plain commands is not: its time is the read's).
    bool confirm_once = false;
    // The request of a run before the answers of the one in hand (WalkRuns).
    RunAhead ahead = {};
};

CheckedWalk WalkChecked(ChipTransport& transport, const PassLink& link, PassObserver& observer,
                        const CheckedPass& pass);

}  // namespace cobaltine
