#include "cli/type_check.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <set>

#include "wire/box_commands.hpp"

namespace cobaltine::cli {

namespace {

constexpr int idle_bus = 0xFF;
// Apart in the cells of every size, from the 24C00's 16 on.
constexpr std::array<int, 4> words{0x00, 0x41, 0x82, 0xC3};
constexpr std::array<int, 2> lows{0x12, 0xED};

std::string select_text(int block) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", static_cast<unsigned>(wire::select_base | (block << 1)));
    return text;
}

// A read made twice: its byte when both agree, nullopt otherwise (or when none came).
struct Twice {
    std::optional<int> byte;
    std::optional<bool> selected;
    bool silent = false;
};

Twice read_twice(ChipProbe& probe, const ProbeAt& at) {
    const ProbeAnswer a = probe.read(at);
    const ProbeAnswer b = probe.read(at);
    if (a.kind != ProbeAnswer::Kind::answered || b.kind != ProbeAnswer::Kind::answered)
        return {std::nullopt, std::nullopt, a.kind == ProbeAnswer::Kind::silent || b.kind == ProbeAnswer::Kind::silent};
    return {a.byte == b.byte ? a.byte : std::nullopt, a.selected == b.selected ? a.selected : std::nullopt, false};
}

std::string otherwise(const std::string& what, const DeviceTypeInfo& type) {
    return "the chip answers as " + what + ", not a " + std::string(type.name);
}

}  // namespace

TypeCheck check_type(ChipProbe& probe, const DeviceTypeInfo& type) {
    const bool two_byte_type = type.addressing == AddressingClass::two_byte;
    // The two-byte reads: a one-byte part takes the high byte as its word address.
    bool proves_two_byte = false;
    bool proves_one_byte = true;
    bool any_data = false;
    std::optional<bool> seen_select;
    std::set<int> variety;
    for (const int w : words) {
        const Twice one = read_twice(probe, {0, false, w});
        Twice two[lows.size()];
        for (std::size_t i = 0; i < lows.size(); ++i) two[i] = read_twice(probe, {0, true, (w << 8) | lows[i]});
        if (one.silent || two[0].silent || two[1].silent) return {};  // the pass will say the box fell silent
        if (one.selected) seen_select = one.selected;
        if (seen_select == false) return {};  // no chip: the pass says so
        if (one.byte && *one.byte != idle_bus) any_data = true;
        if (two[0].byte && two[1].byte && *two[0].byte != *two[1].byte) proves_two_byte = true;
        // A part with one address byte gives one byte for all three; it must be there.
        const bool same = one.byte && two[0].byte == one.byte && two[1].byte == one.byte;
        // A one-byte part whose WP pin refuses data refuses the second address byte; a
        // two-byte part never does.
        const bool refused = two[0].selected == true && !two[0].byte && two[1].selected == true && !two[1].byte;
        if (!same && !refused) proves_one_byte = false;
        if (one.byte) variety.insert(*one.byte);
    }
    // Cells that all read alike tell nothing: a blank chip reads so either way.
    if (variety.size() < 2) proves_one_byte = false;
    if (two_byte_type && proves_one_byte)
        return {TypeCheck::Verdict::answers_otherwise, otherwise("a part with one address byte", type)};
    if (!two_byte_type && proves_two_byte)
        return {TypeCheck::Verdict::answers_otherwise, otherwise("a part with two address bytes", type)};

    // The selects the type needs beyond A0h: its blocks.
    const int blocks = two_byte_type ? ((type.end_address >> 16) + 1) : ((type.end_address >> 8) + 1);
    const bool sees_acknowledge = seen_select.has_value();
    std::string untold;
    for (int block = 1; block < blocks && block <= static_cast<int>(wire::max_block); ++block) {
        const Twice at = read_twice(probe, {block, two_byte_type, 0});
        if (at.silent) return {};
        if (at.selected == false)
            return {TypeCheck::Verdict::answers_otherwise,
                    otherwise("a part without select " + select_text(block), type)};
        if (!sees_acknowledge && at.byte == idle_bus && untold.empty()) untold = select_text(block);
    }
    if (!sees_acknowledge && any_data) {
        std::string text;
        if (!proves_one_byte && !proves_two_byte) text = "whether it takes one address byte or two";
        if (!untold.empty())
            text += (text.empty() ? "" : ", nor ") + std::string("whether it answers at select ") + untold +
                    " (it reads FFh there)";
        if (!text.empty())
            return {TypeCheck::Verdict::could_not_tell,
                    "the box cannot see an acknowledge, and the type check could not tell " + text};
    }
    return {};
}

}  // namespace cobaltine::cli
