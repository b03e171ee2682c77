#pragma once
// The part of a chip that --offset and --length name. Counts are written as datasheets and
// hex editors give them: decimal, 0x hex, or either with a K suffix (1024 bytes).
#include <optional>
#include <string_view>

#include "link/pass_link.hpp"

namespace cobaltine::cli {

// nullopt for text that is no count.
std::optional<long long> parse_byte_count(std::string_view text);

// The range on a chip of size bytes: from offset (0 without it) for length bytes (to the end
// without it). Throws a usage Failure for a range that does not lie on the chip.
AddressRange chip_range(std::optional<long long> offset, std::optional<long long> length, int size);

}  // namespace cobaltine::cli
