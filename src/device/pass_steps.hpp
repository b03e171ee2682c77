#pragma once
// The steps the passes share.
#include "device/passes.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

// One read: the block select when the block changes, the observer told, "R", the answer.
inline int ReadAddress(PassLink& link, PassObserver& observer, int address,
                       BlockSelectForm form = BlockSelectForm::plain) {
    SelectBlock(link, address, form);
    observer.at_address(address);
    SendAddressedCommand(link, 'R', address);
    return ReceiveByte(link);
}

// Once an address is done, the observer is asked whether to stop; a stop counts only while
// addresses are left.
inline bool StopsBefore(int next_address, PassObserver& observer, const PassLink& link) {
    return observer.stop_requested() && next_address <= link.type.end_address;
}

}  // namespace cobaltine
