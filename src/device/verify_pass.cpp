#include "device/passes.hpp"
#include "link/pass_link.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

// The retry rule of the write pass with a read in place of the write, and FFh ahead of each
// new block select. The failure count starts at 1, so address 0 is read at most twice;
// every later address up to three times.
VerifyResult VerifyPass(PassLink& link, const ByteSource& expected_byte, VerifyObserver& observer) {
    VerifyResult result;
    ResetBlockSelection(link);
    observer.started();
    const int end_address = link.type.end_address;
    int address = 0;
    int failures = 1;
    while (address <= end_address) {
        const int expected = expected_byte(address);
        SelectBlock(link, address, BlockSelectForm::verify);
        observer.at_address(address);
        SendAddressedCommand(link, 'R', address);
        const int answer = ReceiveByte(link);
        if (answer != expected) {
            ++failures;
            link.speaker.retry_pause();
            if (failures < attempts_per_address) continue;
            const CheckFailure difference{address, answer, expected};
            if (!result.first_difference) result.first_difference = difference;
            ++result.differences;
            if (!observer.on_difference(difference)) return result;
        }
        ++address;
        failures = 0;
        result.addresses_done = address;
        if (observer.stop_requested() && address <= end_address) {
            result.stopped = true;
            return result;
        }
    }
    return result;
}

}  // namespace cobaltine
