#include "link/chip_transports.hpp"

#include "app/fast_link_offer.hpp"
#include "link/bus_transport.hpp"
#include "link/fast_transport.hpp"
#include "link/plain_transport.hpp"

namespace cobaltine {

bool CarriesFrames(const PassLink& link) {
    return std::holds_alternative<BoxLine>(link.target) && link.fast_link != nullptr && link.fast_link->offered();
}

std::unique_ptr<ChipTransport> MakeChipTransport(PassLink& link, PassKind kind) {
    if (const auto* bus = std::get_if<BusLine>(&link.target)) return std::make_unique<BusTransport>(*bus, link);
    if (CarriesFrames(link)) return std::make_unique<FastTransport>(link, kind);
    return std::make_unique<PlainTransport>(link, kind);
}

}  // namespace cobaltine
