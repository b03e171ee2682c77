#include "cli/did_you_mean.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "chips/text_edits.hpp"

namespace cobaltine::cli {

namespace {

constexpr std::size_t most_named = 3;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::vector<std::string> closest_names(std::string_view typed, const std::vector<std::string>& known) {
    const std::string word = lower(typed);
    const std::size_t allowed = word.size() <= 4 ? 1 : 2;
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string& name : known) {
        const std::string candidate = lower(name);
        const std::size_t slips = chips::text_edits(word, candidate);
        if (slips <= allowed || (word.size() >= 3 && candidate.starts_with(word))) near.emplace_back(slips, name);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && i < most_named; ++i) names.push_back(near[i].second);
    return names;
}

std::string did_you_mean(std::string_view typed, const std::vector<std::string>& known) {
    const std::vector<std::string> names = closest_names(typed, known);
    if (names.empty()) return {};
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text + "?";
}

}  // namespace cobaltine::cli
