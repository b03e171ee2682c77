#include "link/chip_transports.hpp"

#include "app/fast_link_offer.hpp"
#include "link/fast_transport.hpp"
#include "link/plain_transport.hpp"

namespace cobaltine {

std::unique_ptr<ChipTransport> MakeChipTransport(PassLink& link, PassKind kind) {
    if (link.fast_link != nullptr && link.fast_link->offered()) return std::make_unique<FastTransport>(link, kind);
    return std::make_unique<PlainTransport>(link, kind);
}

}  // namespace cobaltine
