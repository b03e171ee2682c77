#include "device/pass_steps.hpp"
#include "device/passes.hpp"

namespace cobaltine {

ReadResult ReadPass(PassLink& link, const ByteSink& sink, PassObserver& observer) {
    ReadResult result;
    ResetBlockSelection(link);
    observer.started();
    for (int address = 0; address <= link.type.end_address; ++address) {
        const int answer = ReadAddress(link, observer, address);
        if (answer == no_answer) {
            if (!result.first_missing) result.first_missing = address;
            ++result.missing;
        }
        sink(address, answer);
        result.addresses_done = address + 1;
        result.stopped = StopsBefore(address + 1, observer, link);
        if (result.stopped) break;
    }
    return result;
}

}  // namespace cobaltine
