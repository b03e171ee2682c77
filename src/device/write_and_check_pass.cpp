#include <optional>
#include <string>

#include "device/passes.hpp"
#include "device/retry_rule.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine {

namespace {

// The data source is read in address order, once for each address, as the runs go out (a run
// sent ahead included): every byte taken is kept for the repeats and for a run carried again.
class PageBytes {
public:
    explicit PageBytes(const ByteSource& data) : data_(data) {}
    std::string take(int first, int last) {
        while (static_cast<int>(bytes_.size()) <= last)
            bytes_ += static_cast<char>(data_(static_cast<int>(bytes_.size())));
        return bytes_.substr(static_cast<std::size_t>(first),
                             static_cast<std::size_t>(last) - static_cast<std::size_t>(first) + 1);
    }
    int operator()(int address) { return static_cast<unsigned char>(take(address, address).front()); }

private:
    const ByteSource& data_;
    std::string bytes_;  // from address 0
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
                     [&pages](int address) { return pages(address); }, [](const CheckFailure&) { return false; }, false,
                     [&pages](int first, int last) {
                         return std::optional<NextRun>(NextRun{first, last - first + 1, pages.take(first, last)});
                     }});
    return {walk.gave_up_at, walk.addresses_done, walk.stopped, walk.transport, {}};
}

}  // namespace cobaltine
