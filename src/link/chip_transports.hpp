#pragma once
// The one place that chooses how a pass reaches the chip.
#include <memory>

#include "link/chip_transport.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

// Whether a pass on this link goes in the fast link's frames, whose checks a second read
// would only repeat.
bool CarriesFrames(const PassLink& link);

// A direct adapter's bus; the fast link when the link offers it; else the box's plain commands.
std::unique_ptr<ChipTransport> MakeChipTransport(PassLink& link, PassKind kind);

}  // namespace cobaltine
