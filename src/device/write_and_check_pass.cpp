#include <string>

#include "device/passes.hpp"
#include "device/retry_rule.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine {

namespace {

// The data source is read in address order, once for each address of a run as the run goes
// out: the run's bytes are kept for its repeats and for a run carried again inside it.
class PageBytes {
public:
    explicit PageBytes(const ByteSource& data) : data_(data) {}
    std::string take(int first, int last) {
        if (first < first_ || last >= first_ + static_cast<int>(bytes_.size())) {
            first_ = first;
            bytes_.clear();
            for (int address = first; address <= last; ++address) bytes_ += static_cast<char>(data_(address));
        }
        return bytes_.substr(static_cast<std::size_t>(first - first_), static_cast<std::size_t>(last - first + 1));
    }
    int operator()(int address) { return static_cast<unsigned char>(take(address, address).front()); }

private:
    const ByteSource& data_;
    int first_ = 0;
    std::string bytes_;
};

}  // namespace

// Every address from 0 up to the end address is written and confirmed by the byte the box
// reads back. The first repeat goes out at once; the RetryPause in the speaker's queue holds
// back every later one. A page written in one run is each byte's first attempt; a byte that
// does not check is written again alone.
WriteResult WriteAndCheckPass(PassLink& link, const ByteSource& data, PassObserver& observer) {
    const auto transport = MakeChipTransport(link, PassKind::write);
    PageBytes pages(data);
    const CheckedWalk walk =
        WalkChecked(*transport, link, observer,
                    {RunKind::writes, attempts_per_address,
                     [&](int first, int last) { return transport->write(first, pages.take(first, last)); },
                     [&pages](int address) { return pages(address); }, [](const CheckFailure&) { return false; }});
    return {walk.gave_up_at, walk.addresses_done, walk.stopped, walk.transport, {}};
}

}  // namespace cobaltine
