#pragma once
// How far one typed name is from another: the edits that turn one into the other, each an
// insertion, a deletion, a change, or two neighbours swapped (24C265 for 24C256). Case counts;
// callers that ignore it compare lowered texts.
#include <cstddef>
#include <string_view>

namespace cobaltine::chips {

std::size_t text_edits(std::string_view a, std::string_view b);

}  // namespace cobaltine::chips
