#include "device/passes.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

// The read goes out before the observer hears of it, so the box answers while the layout
// of this address is drawn.
int DumpPass(PassLink& link, DumpObserver& observer) {
    ResetBlockSelection(link);
    observer.started();
    const int end_address = link.type.end_address;
    for (int address = 0; address <= end_address; ++address) {
        SelectBlock(link, address);
        observer.at_address(address);
        SendAddressedCommand(link, 'R', address);
        observer.sent(address);
        observer.answer(address, ReceiveByte(link));
        if (observer.stop_requested()) return address + 1;
    }
    return end_address + 1;
}

}  // namespace cobaltine
