#include "device/passes.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

ReadResult ReadPass(PassLink& link, const ByteSink& sink, PassObserver& observer) {
    ReadResult result;
    ResetBlockSelection(link);
    observer.started();
    const int end_address = link.type.end_address;
    for (int address = 0; address <= end_address; ++address) {
        SelectBlock(link, address);
        observer.at_address(address);
        SendAddressedCommand(link, 'R', address);
        const int answer = ReceiveByte(link);
        if (answer == no_answer) {
            if (!result.first_missing) result.first_missing = address;
            ++result.missing;
        }
        sink(address, answer);
        result.addresses_done = address + 1;
        if (observer.stop_requested() && address < end_address) {
            result.stopped = true;
            return result;
        }
    }
    return result;
}

}  // namespace cobaltine
