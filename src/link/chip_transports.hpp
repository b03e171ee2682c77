#pragma once
// The one place that chooses how a pass reaches the chip.
#include <memory>

#include "link/chip_transport.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

// A direct adapter's bus; the fast link when the link offers it; else the box's plain commands.
std::unique_ptr<ChipTransport> MakeChipTransport(PassLink& link, PassKind kind);

}  // namespace cobaltine
