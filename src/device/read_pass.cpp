#include "device/fast_blocks.hpp"
#include "device/pass_steps.hpp"
#include "device/passes.hpp"

namespace cobaltine {

namespace {

void PlainRead(PassLink& link, const ByteSink& sink, PassObserver& observer, ReadResult& result, int from) {
    for (int address = from; address <= link.type.end_address; ++address) {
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
}

}  // namespace

// On the fast link a block counts only when its reply is whole and right, so no byte of it
// is missing.
ReadResult ReadPass(PassLink& link, const ByteSink& sink, PassObserver& observer) {
    ReadResult result;
    FastLink fast(link);
    const auto carry = [&](int first, int last) {
        const std::optional<std::string> bytes = fast.read(first, last - first + 1);
        if (!bytes) return BlockStep::fell_back_at(first);
        for (int address = first; address <= last; ++address) sink(address, block_byte(*bytes, first, address));
        result.addresses_done = last + 1;
        return BlockStep::go_on();
    };
    if (const auto from = FastPart(link, fast, observer, fast_read_block, carry, result.stopped))
        PlainRead(link, sink, observer, result, *from);
    return result;
}

}  // namespace cobaltine
