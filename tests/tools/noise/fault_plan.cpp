#include "noise/fault_plan.hpp"

#include <array>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace cobaltine::noise {

namespace {

constexpr std::array<std::pair<FaultKind, std::string_view>, 7> kinds{{{FaultKind::flip, "flip"},
                                                                       {FaultKind::drop, "drop"},
                                                                       {FaultKind::insert, "insert"},
                                                                       {FaultKind::duplicate, "duplicate"},
                                                                       {FaultKind::delay, "delay"},
                                                                       {FaultKind::cut, "cut"},
                                                                       {FaultKind::late, "late"}}};

constexpr std::array<std::pair<Aim, std::string_view>, 9> aims{{{Aim::none, "none"},
                                                                {Aim::hello, "hello"},
                                                                {Aim::enter, "enter"},
                                                                {Aim::enter_answer, "enter_answer"},
                                                                {Aim::fallback, "fallback"},
                                                                {Aim::plain_w, "plain_w"},
                                                                {Aim::plain_r, "plain_r"},
                                                                {Aim::plain_w_answer, "plain_w_answer"},
                                                                {Aim::plain_r_answer, "plain_r_answer"}}};

[[noreturn]] void refuse(std::string_view text, const std::string& why) {
    throw std::invalid_argument("fault \"" + std::string(text) + "\": " + why);
}

// Decimal, or hex as 0xFF or FFh.
std::uint64_t number(std::string_view fault, std::string_view key, std::string_view value) {
    int base = 10;
    if (value.starts_with("0x") || value.starts_with("0X")) {
        value.remove_prefix(2);
        base = 16;
    } else if (value.ends_with('h') || value.ends_with('H')) {
        value.remove_suffix(1);
        base = 16;
    }
    std::uint64_t result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result, base);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
        refuse(fault, std::string(key) + " needs a number");
    return result;
}

std::uint8_t byte_value(std::string_view fault, std::string_view key, std::string_view value) {
    const std::uint64_t n = number(fault, key, value);
    if (n > 0xFF) refuse(fault, std::string(key) + " needs a byte");
    return static_cast<std::uint8_t>(n);
}

double probability(std::string_view fault, std::string_view value) {
    try {
        std::size_t used = 0;
        const double p = std::stod(std::string(value), &used);
        if (used == value.size() && p > 0 && p <= 1) return p;
    } catch (const std::exception&) {
    }
    refuse(fault, "p needs a probability above 0 and at most 1");
}

}  // namespace

std::string_view kind_name(FaultKind kind) {
    for (const auto& [k, name] : kinds)
        if (k == kind) return name;
    return "?";
}

std::string_view aim_name(Aim aim) {
    for (const auto& [a, name] : aims)
        if (a == aim) return name;
    return "?";
}

std::string_view direction_name(Direction direction) {
    return direction == Direction::to_box ? "to_box" : "to_program";
}

Direction direction_of(Aim aim) {
    switch (aim) {
    case Aim::hello:
    case Aim::enter_answer:
    case Aim::plain_w_answer:
    case Aim::plain_r_answer: return Direction::to_program;
    default: return Direction::to_box;
    }
}

Fault parse_fault(std::string_view text) {
    Fault fault;
    fault.text = std::string(text);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    bool known = false;
    for (const auto& [k, name] : kinds)
        if (name == parts[0]) fault.kind = k, known = true;
    if (!known) refuse(text, "no such kind (flip, drop, insert, duplicate, delay, cut, late)");

    std::optional<Direction> direction;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t equals = parts[i].find('=');
        if (equals == std::string_view::npos) refuse(text, "\"" + std::string(parts[i]) + "\" is no key=value");
        const std::string_view key = parts[i].substr(0, equals);
        const std::string_view value = parts[i].substr(equals + 1);
        if (key == "dir") {
            if (value == "to_box") direction = Direction::to_box;
            else if (value == "to_program") direction = Direction::to_program;
            else refuse(text, "dir is to_box or to_program");
        } else if (key == "at") {
            fault.at = number(text, key, value);
        } else if (key == "p") {
            fault.probability = probability(text, value);
        } else if (key == "aim") {
            bool found = false;
            for (const auto& [a, name] : aims)
                if (name == value && a != Aim::none) fault.aim = a, found = true;
            if (!found) refuse(text, "no such aim");
        } else if (key == "nth") {
            fault.nth = static_cast<int>(number(text, key, value));
            if (fault.nth < 1) refuse(text, "nth counts from 1");
        } else if (key == "offset") {
            fault.offset = static_cast<int>(number(text, key, value));
        } else if (key == "count") {
            fault.count = static_cast<int>(number(text, key, value));
            if (fault.count < 1) refuse(text, "count is at least 1");
        } else if (key == "rate") {
            fault.rate = static_cast<std::uint32_t>(number(text, key, value));
        } else if (key == "mask") {
            fault.mask = byte_value(text, key, value);
            if (*fault.mask == 0) refuse(text, "a mask of 0 flips nothing");
        } else if (key == "values") {
            for (std::size_t start = 0;;) {
                const std::size_t semi = value.find(';', start);
                fault.values.push_back(byte_value(
                    text, key,
                    value.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start)));
                if (semi == std::string_view::npos) break;
                start = semi + 1;
            }
            fault.count = static_cast<int>(fault.values.size());
        } else if (key == "ms") {
            fault.ms = value == "forever" ? -1 : static_cast<int>(number(text, key, value));
        } else {
            refuse(text, "no such key \"" + std::string(key) + "\"");
        }
    }
    const int places = (fault.at ? 1 : 0) + (fault.probability > 0 ? 1 : 0) + (fault.aim != Aim::none ? 1 : 0);
    if (places != 1) refuse(text, "give exactly one of at=, p= and aim=");
    if (fault.aim != Aim::none) {
        if (direction && *direction != direction_of(fault.aim)) refuse(text, "the aim goes the other way");
        fault.direction = direction_of(fault.aim);
    } else {
        fault.direction = direction.value_or(Direction::to_box);
    }
    if (!fault.values.empty() && fault.kind != FaultKind::insert) refuse(text, "values= is for insert");
    if (fault.mask && fault.kind != FaultKind::flip) refuse(text, "mask= is for flip");
    if (fault.ms && fault.kind != FaultKind::delay && fault.kind != FaultKind::cut)
        refuse(text, "ms= is for delay and cut");
    if (fault.ms && *fault.ms == -1 && fault.kind != FaultKind::cut) refuse(text, "only a cut lasts for ever");
    return fault;
}

}  // namespace cobaltine::noise
