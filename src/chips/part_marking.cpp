#include "chips/part_marking.hpp"

#include <algorithm>
#include <cctype>

#include "chips/makers_parts.hpp"
#include "chips/text_edits.hpp"

namespace cobaltine::chips {

namespace {

std::string upper(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    std::string out = first == std::string_view::npos ? "" : std::string(text.substr(first, last - first + 1));
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A suffix names a package, a voltage or a temperature: it cannot go on with the size's
// digits (24C2560 is no 24C256), and it holds only the letters, digits, dashes and slashes
// of order codes.
bool is_suffix(std::string_view rest) {
    if (rest.empty()) return true;
    if (std::isdigit(static_cast<unsigned char>(rest.front())) != 0) return false;
    return std::all_of(rest.begin(), rest.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '/'; });
}

// The edits from a name to the text, or to its front where the rest could be a suffix.
std::size_t edits_to_front(std::string_view name, std::string_view text) {
    std::size_t best = text_edits(name, text);
    for (std::size_t length = 1; length < text.size(); ++length)
        if (is_suffix(text.substr(length))) best = std::min(best, text_edits(name, text.substr(0, length)));
    return best;
}

// More than two edits from every name is no near miss.
constexpr std::size_t most_edits = 2;
constexpr std::size_t most_suggestions = 3;

}  // namespace

std::optional<PartMarking> read_part_marking(std::string_view text) {
    const std::string name = upper(text);
    const MakersPart* best = nullptr;
    std::size_t best_length = 0;
    for (const MakersPart& part : makers_parts()) {
        const std::size_t length = part.prefix.size() + part.size.size();
        if (length <= best_length || name.size() < length) continue;
        const std::string_view front(name.data(), length);
        if (front.substr(0, part.prefix.size()) != part.prefix || front.substr(part.prefix.size()) != part.size)
            continue;
        if (!is_suffix(std::string_view(name).substr(length))) continue;
        best = &part;
        best_length = length;
    }
    if (best == nullptr) return std::nullopt;
    return PartMarking{name, best->type, best->variant.page.value_or(chip(best->type).page),
                       best->variant.select_pins_ignored, name == chip(best->type).name};
}

std::optional<std::string_view> why_no_type(std::string_view text) {
    const std::string name = upper(text);
    for (const UnlikePart& part : unlike_parts()) {
        const std::string known = std::string(part.prefix) + std::string(part.size);
        if (name.starts_with(known) && is_suffix(std::string_view(name).substr(known.size()))) return part.reason;
    }
    return std::nullopt;
}

std::vector<std::string> nearest_part_names(std::string_view text) {
    const std::string name = upper(text);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const MakersPart& part : makers_parts()) {
        const std::string known = std::string(part.prefix) + std::string(part.size);
        const std::size_t distance = edits_to_front(known, name);
        if (distance > most_edits) continue;
        const std::string shown = lower(known);
        if (std::none_of(near.begin(), near.end(), [&](const auto& n) { return n.second == shown; }))
            near.emplace_back(distance, shown);
    }
    // Nearest first; among equals the table's order, which puts the generic names first.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [distance, shown] : near) {
        if (out.size() == most_suggestions || distance > near.front().first) break;
        out.push_back(shown);
    }
    return out;
}

}  // namespace cobaltine::chips
