#include "device/fast_blocks.hpp"
#include "device/pass_steps.hpp"
#include "device/passes.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

namespace {

// Where the compare stands between two reads.
struct VerifyProgress {
    VerifyResult& result;
    int failures;  // mismatches in a row at the address in hand
};

// One mismatch at an address. true when the address has had its tries: the difference is
// then confirmed and counted; on_difference says whether to go on past it (then false is
// left in `stop`).
bool difference_confirmed(PassLink& link, VerifyObserver& observer, VerifyProgress& progress,
                          const CheckFailure& difference, bool& stop) {
    ++progress.failures;
    link.speaker.retry_pause();
    if (progress.failures < attempts_per_address) return false;
    if (!progress.result.first_difference) progress.result.first_difference = difference;
    ++progress.result.differences;
    stop = !observer.on_difference(difference);
    return true;
}

void PlainVerify(PassLink& link, const ByteSource& expected_byte, VerifyObserver& observer, VerifyProgress& progress,
                 int from) {
    VerifyResult& result = progress.result;
    int address = from;
    while (!result.stopped && address <= link.type.end_address) {
        const int expected = expected_byte(address);
        const int answer = ReadAddress(link, observer, address, BlockSelectForm::verify);
        if (answer != expected) {
            bool stop = false;
            if (!difference_confirmed(link, observer, progress, {address, answer, expected}, stop)) continue;
            if (stop) break;
        }
        progress.failures = 0;
        result.addresses_done = ++address;
        result.stopped = StopsBefore(address, observer, link);
    }
}

// One block of the fast link: its read is each address's first read; a byte that differs is
// read again alone under the retry rule.
BlockStep VerifyBlock(PassLink& link, FastLink& fast, const ByteSource& expected_byte, VerifyObserver& observer,
                      VerifyProgress& progress, int first, int last) {
    const std::optional<std::string> bytes = fast.read(first, last - first + 1);
    if (!bytes) return BlockStep::fell_back_at(first);
    for (int address = first; address <= last; ++address) {
        int expected = expected_byte(address);
        int answer = block_byte(*bytes, first, address);
        bool stop = false;
        while (answer != expected) {
            if (difference_confirmed(link, observer, progress, {address, answer, expected}, stop)) break;
            expected = expected_byte(address);
            observer.at_address(address);
            const std::optional<std::string> again = fast.read(address, 1);
            if (!again) return BlockStep::fell_back_at(address);
            answer = block_byte(*again, address, address);
        }
        if (stop) return BlockStep::end();
        progress.failures = 0;
        progress.result.addresses_done = address + 1;
    }
    return BlockStep::go_on();
}

}  // namespace

// The retry rule of the write pass with a read in place of the write, and FFh ahead of each
// new block select. The failure count starts at 1, so address 0 is read at most twice;
// every later address up to three times. On the fast link a block's read is each address's
// first read; a byte that differs is read again alone.
VerifyResult VerifyPass(PassLink& link, const ByteSource& expected_byte, VerifyObserver& observer) {
    VerifyResult result;
    VerifyProgress progress{result, 1};
    FastLink fast(link);
    const auto carry = [&](int first, int last) {
        return VerifyBlock(link, fast, expected_byte, observer, progress, first, last);
    };
    if (const auto from = FastPart(link, fast, observer, fast_read_block, carry, result.stopped))
        PlainVerify(link, expected_byte, observer, progress, *from);
    return result;
}

}  // namespace cobaltine
