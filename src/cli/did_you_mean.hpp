#pragma once
// The known names nearest to a mistyped one: those within a couple of typing slips (a letter
// missed, doubled, swapped or wrong), or that it begins, nearest first.
#include <string>
#include <string_view>
#include <vector>

namespace cobaltine::cli {

std::vector<std::string> closest_names(std::string_view typed, const std::vector<std::string>& known);

// "; did you mean read?" / "; did you mean --offset or --length?"; "" when none is near.
std::string did_you_mean(std::string_view typed, const std::vector<std::string>& known);

}  // namespace cobaltine::cli
