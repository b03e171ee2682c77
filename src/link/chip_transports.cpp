#include "link/chip_transports.hpp"

#include "adapter/adapter_port.hpp"
#include "app/fast_link_offer.hpp"
#include "link/bus_transport.hpp"
#include "link/fast_transport.hpp"
#include "link/plain_transport.hpp"

namespace cobaltine {

namespace {

// The fast link's frames carry two address bytes and no select: the types past the 24C256
// go plainly until they carry more.
constexpr int fast_link_largest_end_address = 32767;

}  // namespace

bool CarriesFrames(const PassLink& link) {
    return adapter::adapter_port_of(link.port) == nullptr && link.fast_link != nullptr && link.fast_link->offered() &&
           link.type.end_address <= fast_link_largest_end_address;
}

std::unique_ptr<ChipTransport> MakeChipTransport(PassLink& link, PassKind kind) {
    if (auto* adapter = adapter::adapter_port_of(link.port)) return std::make_unique<BusTransport>(*adapter, link);
    if (CarriesFrames(link)) return std::make_unique<FastTransport>(link, kind);
    return std::make_unique<PlainTransport>(link, kind);
}

}  // namespace cobaltine
