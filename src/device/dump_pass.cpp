#include "device/fast_blocks.hpp"
#include "device/passes.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

namespace {

int PlainDump(PassLink& link, DumpObserver& observer, int from) {
    const int end_address = link.type.end_address;
    for (int address = from; address <= end_address; ++address) {
        SelectBlock(link, address);
        observer.at_address(address);
        SendAddressedCommand(link, 'R', address);
        observer.sent(address);
        observer.answer(address, ReceiveByte(link));
        if (observer.stop_requested()) return address + 1;
    }
    return end_address + 1;
}

}  // namespace

// The read goes out before the observer hears of it, so the box answers while the layout
// of this address is drawn. On the fast link a block's bytes are laid out one by one, and
// the observer is still asked after each, so ESC ends the dump after the byte in hand.
int DumpPass(PassLink& link, DumpObserver& observer) {
    FastLink fast(link);
    int done = 0;
    const auto carry = [&](int first, int last) {
        const std::optional<std::string> bytes = fast.read(first, last - first + 1);
        if (!bytes) return BlockStep::fell_back_at(first);
        for (int address = first; address <= last; ++address) {
            observer.sent(address);
            observer.answer(address, block_byte(*bytes, first, address));
            done = address + 1;
            if (observer.stop_requested()) return BlockStep::end();
        }
        return BlockStep::go_on();
    };
    bool stopped = false;  // the dump asks after each byte itself
    const auto from = FastPart(link, fast, observer, fast_read_block, carry, stopped, StopCheck::by_pass);
    return from ? PlainDump(link, observer, *from) : done;
}

}  // namespace cobaltine
