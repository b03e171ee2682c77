#include "device/pass_runs.hpp"
#include "device/passes.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine {

// The read goes out before the observer hears of it, so the box answers while the layout of
// this address is drawn. A run's bytes are laid out one by one, and the observer is asked
// after each, so ESC ends the dump after the byte in hand.
int DumpPass(PassLink& link, DumpObserver& observer) {
    const auto transport = MakeChipTransport(link, PassKind::read);
    int done = 0;
    const auto take = [&](int first, int last) {
        int told = first - 1;  // the last address whose request the transport told of
        const auto sent = [&](int address) {
            observer.sent(address);
            told = address;
        };
        int address = first;
        for (const int answer : transport->read(first, last - first + 1, sent)) {
            if (address > told) observer.sent(address);
            observer.answer(address, answer);
            done = ++address;
            if (observer.stop_requested()) return RunDone{address, true};
        }
        return RunDone{address};
    };
    WalkRuns(*transport, link, observer, RunKind::reads, take, StopCheck::by_pass);
    return done;
}

}  // namespace cobaltine
