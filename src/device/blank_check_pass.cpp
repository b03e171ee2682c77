#include "device/pass_steps.hpp"
#include "device/passes.hpp"

namespace cobaltine {

namespace {

constexpr int erased_byte = 0xFF;

}  // namespace

// A missing answer counts as a byte that is not FFh.
BlankResult BlankCheckPass(PassLink& link, PassObserver& observer) {
    BlankResult result;
    ResetBlockSelection(link);
    observer.started();
    for (int address = 0; address <= link.type.end_address; ++address) {
        const int answer = ReadAddress(link, observer, address);
        if (answer != erased_byte) {
            result.first_not_blank = address;
            result.answer = answer;
            break;
        }
        result.addresses_done = address + 1;
        result.stopped = StopsBefore(address + 1, observer, link);
        if (result.stopped) break;
    }
    return result;
}

}  // namespace cobaltine
