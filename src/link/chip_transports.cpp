#include "link/chip_transports.hpp"

#include "adapter/adapter_port.hpp"
#include "app/fast_link_offer.hpp"
#include "link/bus_transport.hpp"
#include "link/fast_transport.hpp"
#include "link/plain_transport.hpp"

namespace cobaltine {

bool CarriesFrames(const PassLink& link) {
    return adapter::adapter_port_of(link.port) == nullptr && link.fast_link != nullptr && link.fast_link->offered();
}

std::unique_ptr<ChipTransport> MakeChipTransport(PassLink& link, PassKind kind) {
    if (auto* adapter = adapter::adapter_port_of(link.port)) return std::make_unique<BusTransport>(*adapter, link);
    if (CarriesFrames(link)) return std::make_unique<FastTransport>(link, kind);
    return std::make_unique<PlainTransport>(link, kind);
}

}  // namespace cobaltine
