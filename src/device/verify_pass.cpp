#include "device/passes.hpp"
#include "device/retry_rule.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine {

// The retry rule of the write pass with a read in place of the write (address 0 is read at
// most twice), and FFh ahead of each new block select on the plain commands. A block read in
// one run is each address's first read; a byte that differs is read again alone.
VerifyResult VerifyPass(PassLink& link, const ByteSource& expected_byte, VerifyObserver& observer) {
    const auto transport = MakeChipTransport(link, PassKind::verify);
    VerifyResult result;
    const auto go_past = [&](const CheckFailure& difference) {
        if (!result.first_difference) result.first_difference = difference;
        ++result.differences;
        return observer.on_difference(difference);
    };
    const CheckedWalk walk =
        WalkChecked(*transport, link, observer,
                    {RunKind::reads, attempts_per_address - 1,
                     [&](int first, int last) { return transport->read(first, last - first + 1, {}); }, expected_byte,
                     go_past, link.command_line, ReadAhead});
    result.addresses_done = walk.addresses_done;
    result.stopped = walk.stopped;
    result.transport = walk.transport;
    return result;
}

}  // namespace cobaltine
