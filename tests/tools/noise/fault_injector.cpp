#include "noise/fault_injector.hpp"

#include <cstdio>

namespace cobaltine::noise {

namespace {

std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t hash_of(std::uint64_t seed, std::size_t fault, const Place& place, std::uint64_t salt) {
    std::uint64_t h = mixed(seed);
    h = mixed(h ^ fault);
    h = mixed(h ^ static_cast<std::uint64_t>(place.direction));
    h = mixed(h ^ place.index);
    return mixed(h ^ salt);
}

double unit_of(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

std::string hex(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// The bytes of a run that the fault covers: count of them, but an insert puts in its strays once.
int width_of(const Fault& fault) { return fault.kind == FaultKind::insert ? 1 : fault.count; }

// The tag through which an aimed fault hits the byte.
std::optional<Tag> aimed_tag(const Fault& fault, const Place& place) {
    const auto width = width_of(fault);
    for (const Tag& tag : place.tags)
        if (tag.aim == fault.aim && tag.nth == fault.nth && tag.offset >= fault.offset &&
            tag.offset - fault.offset < width)
            return tag;
    return std::nullopt;
}

bool hits(const Fault& fault, const Place& place, std::uint64_t h) {
    if (fault.direction != place.direction) return false;
    if (fault.rate && *fault.rate != place.rate) return false;
    if (fault.at)
        return place.index >= *fault.at && place.index - *fault.at < static_cast<std::uint64_t>(width_of(fault));
    if (fault.probability > 0) return unit_of(h) < fault.probability;
    return aimed_tag(fault, place).has_value();
}

std::string where(const Fault& fault, const Place& place) {
    std::string text = std::string(kind_name(fault.kind)) + " dir=" + std::string(direction_name(place.direction)) +
                       " index=" + std::to_string(place.index) + " rate=" + std::to_string(place.rate);
    if (const std::optional<Tag> tag = aimed_tag(fault, place))
        text += " aim=" + std::string(aim_name(tag->aim)) + " nth=" + std::to_string(tag->nth) +
                " offset=" + std::to_string(tag->offset);
    return text;
}

}  // namespace

std::optional<Place> FaultInjector::place(Direction direction, std::uint8_t byte, std::uint32_t rate) {
    return direction == Direction::to_box ? watch_.to_box(byte, rate) : watch_.to_program(byte, rate);
}

void FaultInjector::lost(Direction direction, std::uint8_t byte, std::uint32_t rate) { place(direction, byte, rate); }

Decision FaultInjector::pass(Direction direction, std::uint8_t byte, std::uint32_t rate) {
    const Place at = *place(direction, byte, rate);
    Decision decision;
    std::vector<std::uint8_t> before;  // strays
    int copies = 1;
    std::uint8_t value = byte;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        const Fault& fault = plan_[i];
        const std::uint64_t h = hash_of(seed_, i, at, 0);
        if (!hits(fault, at, h)) continue;
        std::string line = where(fault, at) + " byte=" + hex(value);
        switch (fault.kind) {
        case FaultKind::flip: {
            const std::uint8_t mask =
                fault.mask.value_or(static_cast<std::uint8_t>(1U << (hash_of(seed_, i, at, 1) % 8)));
            value = static_cast<std::uint8_t>(value ^ mask);
            line += " now=" + hex(value);
            break;
        }
        case FaultKind::drop: copies = 0; break;
        case FaultKind::duplicate: copies = copies == 0 ? 0 : copies + 1; break;
        case FaultKind::insert: {
            line += " strays=";
            for (int k = 0; k < fault.count; ++k) {
                const auto stray = fault.values.empty()
                                       ? static_cast<std::uint8_t>(hash_of(seed_, i, at, 2 + static_cast<unsigned>(k)))
                                       : fault.values[static_cast<std::size_t>(k)];
                before.push_back(stray);
                line += (k ? ";" : "") + hex(stray);
            }
            break;
        }
        case FaultKind::delay: {
            const int ms = fault.ms.value_or(20 + static_cast<int>(hash_of(seed_, i, at, 1) % 381));
            decision.delay_ms = decision.delay_ms.value_or(0) + ms;
            line += " ms=" + std::to_string(ms);
            break;
        }
        case FaultKind::cut: {
            const int ms = fault.ms.value_or(50 + static_cast<int>(hash_of(seed_, i, at, 1) % 1451));
            decision.cut_ms = ms;
            copies = 0;
            line += ms < 0 ? " ms=forever" : " ms=" + std::to_string(ms);
            break;
        }
        case FaultKind::late: decision.late = true; break;
        }
        decision.made.push_back(line);
    }
    decision.bytes = before;
    decision.strays = before.size();
    decision.bytes.insert(decision.bytes.end(), static_cast<std::size_t>(copies), value);
    if (decision.cut_ms) decision.bytes.clear();
    return decision;
}

}  // namespace cobaltine::noise
