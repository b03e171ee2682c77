#include "device/fast_blocks.hpp"
#include "device/pass_steps.hpp"
#include "device/passes.hpp"

namespace cobaltine {

namespace {

constexpr int erased_byte = 0xFF;

bool not_blank(BlankResult& result, int address, int answer) {
    if (answer == erased_byte) return false;
    result.first_not_blank = address;
    result.answer = answer;
    return true;
}

void PlainBlankCheck(PassLink& link, PassObserver& observer, BlankResult& result, int from) {
    for (int address = from; address <= link.type.end_address; ++address) {
        if (not_blank(result, address, ReadAddress(link, observer, address))) break;
        result.addresses_done = address + 1;
        result.stopped = StopsBefore(address + 1, observer, link);
        if (result.stopped) break;
    }
}

}  // namespace

// A missing answer counts as a byte that is not FFh. On the fast link the counter moves to
// the first byte that is not FFh.
BlankResult BlankCheckPass(PassLink& link, PassObserver& observer) {
    BlankResult result;
    FastLink fast(link);
    const auto carry = [&](int first, int last) {
        const std::optional<std::string> bytes = fast.read(first, last - first + 1);
        if (!bytes) return BlockStep::fell_back_at(first);
        for (int address = first; address <= last; ++address) {
            if (not_blank(result, address, block_byte(*bytes, first, address))) {
                observer.at_address(address);
                return BlockStep::end();
            }
        }
        result.addresses_done = last + 1;
        return BlockStep::go_on();
    };
    if (const auto from = FastPart(link, fast, observer, fast_read_block, carry, result.stopped))
        PlainBlankCheck(link, observer, result, *from);
    return result;
}

}  // namespace cobaltine
