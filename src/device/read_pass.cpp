#include "device/pass_runs.hpp"
#include "device/passes.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine {

// A fast block counts only when its reply is whole and right, so no byte of it is missing.
ReadResult ReadPass(PassLink& link, const ByteSink& sink, PassObserver& observer) {
    ReadResult result;
    const auto transport = MakeChipTransport(link, PassKind::read);
    const auto take = [&](int first, int last) {
        int address = first;
        for (const int answer : transport->read(first, last - first + 1, {})) {
            if (answer == no_answer) {
                if (!result.first_missing) result.first_missing = address;
                ++result.missing;
            }
            sink(address, answer);
            result.addresses_done = ++address;
        }
        return RunDone{address};
    };
    result.stopped = WalkRuns(*transport, link, observer, RunKind::reads, take, StopCheck::per_run, ReadAhead);
    result.transport.plain_from = transport->fell_back_from();
    result.transport.slowed_from = transport->slowed_from();
    result.transport.transfers_retried = transport->transfers_retried();
    return result;
}

}  // namespace cobaltine
