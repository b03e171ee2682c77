#include "device/passes.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

namespace {

constexpr int erased_byte = 0xFF;

}  // namespace

// A missing answer counts as a byte that is not FFh.
BlankResult BlankCheckPass(PassLink& link, PassObserver& observer) {
    BlankResult result;
    ResetBlockSelection(link);
    observer.started();
    const int end_address = link.type.end_address;
    for (int address = 0; address <= end_address; ++address) {
        SelectBlock(link, address);
        observer.at_address(address);
        SendAddressedCommand(link, 'R', address);
        const int answer = ReceiveByte(link);
        if (answer != erased_byte) {
            result.first_not_blank = address;
            result.answer = answer;
            return result;
        }
        result.addresses_done = address + 1;
        if (observer.stop_requested() && address < end_address) {
            result.stopped = true;
            return result;
        }
    }
    return result;
}

}  // namespace cobaltine
