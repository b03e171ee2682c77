#include <string>

#include "device/fast_blocks.hpp"
#include "device/pass_steps.hpp"
#include "device/passes.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

namespace {

// Where the writes stand between two attempts.
struct WriteProgress {
    WriteResult& result;
    int failures = 0;  // mismatches in a row at the address in hand
    int answer = no_answer;
    int data_byte = 0;
};

// The data source is read in address order, once for each address of a page as the page
// goes out: the page's bytes are kept for its repeats and for plain commands that go on
// inside it after a fallback. Any other address is asked of the source.
class PageBytes {
public:
    explicit PageBytes(const ByteSource& data) : data_(data) {}
    const std::string& take(int first, int last) {
        first_ = first;
        bytes_.clear();
        for (int address = first; address <= last; ++address) bytes_ += static_cast<char>(data_(address));
        return bytes_;
    }
    int operator()(int address) const {
        const int offset = address - first_;
        if (offset >= 0 && offset < static_cast<int>(bytes_.size()))
            return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(offset)]);
        return data_(address);
    }

private:
    const ByteSource& data_;
    int first_ = 0;
    std::string bytes_;
};

void PlainWriteAndCheck(PassLink& link, const ByteSource& data, PassObserver& observer, WriteProgress& progress,
                        int from) {
    WriteResult& result = progress.result;
    int address = from;
    do {
        SelectBlock(link, address);
        observer.at_address(address);
        progress.data_byte = data(address);
        SendAddressedCommand(link, 'W', address);
        SendByte(link, progress.data_byte);
        progress.answer = ReceiveByte(link);
        if (progress.answer != progress.data_byte) {
            link.speaker.retry_pause();
            ++progress.failures;
            continue;
        }
        progress.failures = 0;
        result.addresses_done = ++address;
        result.stopped = StopsBefore(address, observer, link);
    } while (!result.stopped && address <= link.type.end_address && progress.failures < attempts_per_address);
}

}  // namespace

// Every address from 0 up to the end address is written with "W" and confirmed by the byte
// the box reads back. The first repeat goes out at once; the RetryPause in the speaker's
// queue holds back every later one. On the fast link a page goes out at once and its
// read-back is each byte's first attempt; a byte that does not check is written again alone.
WriteResult WriteAndCheckPass(PassLink& link, const ByteSource& data, PassObserver& observer) {
    WriteResult result;
    WriteProgress progress{result};
    PageBytes pages(data);
    FastLink fast(link);
    const auto carry = [&](int first, int last) {
        const std::string& page = pages.take(first, last);
        const std::optional<std::string> read_back = fast.write(first, page);
        if (!read_back) return BlockStep::fell_back_at(first);
        for (int address = first; address <= last; ++address) {
            progress.data_byte = pages(address);
            progress.answer = block_byte(*read_back, first, address);
            while (progress.answer != progress.data_byte) {
                link.speaker.retry_pause();
                if (++progress.failures == attempts_per_address) return BlockStep::end();
                observer.at_address(address);
                progress.data_byte = pages(address);
                const std::optional<std::string> again =
                    fast.write(address, std::string(1, static_cast<char>(progress.data_byte)));
                if (!again) return BlockStep::fell_back_at(address);
                progress.answer = block_byte(*again, address, address);
            }
            progress.failures = 0;
            result.addresses_done = address + 1;
        }
        return BlockStep::go_on();
    };
    if (const auto from = FastPart(link, fast, observer, link.type.page_size, carry, result.stopped))
        PlainWriteAndCheck(
            link, [&pages](int address) { return pages(address); }, observer, progress, *from);
    if (progress.failures != 0)
        result.failure = CheckFailure{result.addresses_done, progress.answer, progress.data_byte};
    return result;
}

}  // namespace cobaltine
