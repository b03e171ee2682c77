#pragma once
// Plain words for the faults users trip on, from what a pass found: a write the chip took
// without changing (the WP pin tied high), and contents that repeat, as a chip smaller than
// the type given reads past its end.
#include <optional>
#include <string>
#include <string_view>

#include "app/device_types.hpp"
#include "device/passes.hpp"

namespace cobaltine::cli {

inline constexpr std::string_view write_protect_words = "write-protected? (check the WP pin)";

// The words for a write that gave up: the chip answered with a byte through every attempt,
// and nothing of the pass needed a repeat that then took, so the writes changed nothing
// (an empty socket reads FFh too, so that answer also names it). nullopt otherwise.
std::optional<std::string> write_fault_words(const CheckFailure& failure, const TransportReport& transport);

// The smallest size, a power of two, after which the image repeats to its end, where its upper
// half equals its lower half and it is not one value throughout; nullopt otherwise.
std::optional<std::size_t> repeat_size(std::string_view image);

// The warning for an image of the type that repeats ("" when it does not): the chip may be
// smaller than the type, the size it repeats at, and the way to learn more.
std::string repeat_warning(const DeviceTypeInfo& type, std::string_view image);

}  // namespace cobaltine::cli
