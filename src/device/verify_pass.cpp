#include "device/pass_steps.hpp"
#include "device/passes.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

// The retry rule of the write pass with a read in place of the write, and FFh ahead of each
// new block select. The failure count starts at 1, so address 0 is read at most twice;
// every later address up to three times.
VerifyResult VerifyPass(PassLink& link, const ByteSource& expected_byte, VerifyObserver& observer) {
    VerifyResult result;
    ResetBlockSelection(link);
    observer.started();
    int address = 0;
    int failures = 1;
    while (!result.stopped && address <= link.type.end_address) {
        const int expected = expected_byte(address);
        const int answer = ReadAddress(link, observer, address, BlockSelectForm::verify);
        if (answer != expected) {
            ++failures;
            link.speaker.retry_pause();
            if (failures < attempts_per_address) continue;
            const CheckFailure difference{address, answer, expected};
            if (!result.first_difference) result.first_difference = difference;
            ++result.differences;
            if (!observer.on_difference(difference)) break;
        }
        failures = 0;
        result.addresses_done = ++address;
        result.stopped = StopsBefore(address, observer, link);
    }
    return result;
}

}  // namespace cobaltine
