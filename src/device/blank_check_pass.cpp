#include "device/pass_runs.hpp"
#include "device/passes.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine {

// A missing answer counts as a byte that is not FFh. The counter moves to the first byte that
// is not FFh.
BlankResult BlankCheckPass(PassLink& link, PassObserver& observer) {
    BlankResult result;
    const auto transport = MakeChipTransport(link, PassKind::read);
    const auto take = [&](int first, int last) {
        int address = first;
        for (const int answer : transport->read(first, last - first + 1, {})) {
            if (answer != erased_byte) {
                if (address != first) observer.at_address(address);
                result.first_not_blank = address;
                result.answer = answer;
                return RunDone{address, true};
            }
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
