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
    char text[16];  // room for any int, as the compiler counts it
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

// What the reads at the select A0h say of the addressing.
struct Addressing {
    bool stop = false;  // the box fell silent or no chip answers: the pass will say so
    bool proves_two_byte = false;
    bool proves_one_byte = false;
    bool any_data = false;
    bool sees_acknowledge = false;
};

// One word address: read with one address byte, and with two whose low bytes differ. A
// one-byte part gives one byte for all three; a two-byte part reads two cells for the two.
struct WordSeen {
    Twice one;
    Twice two[lows.size()];
    bool silent() const { return one.silent || two[0].silent || two[1].silent; }
    bool differ() const { return two[0].byte && two[1].byte && *two[0].byte != *two[1].byte; }
    bool alike() const { return one.byte && two[0].byte == one.byte && two[1].byte == one.byte; }
    // The second address byte refused after the select: a one-byte part whose WP pin refuses
    // data; a two-byte part never refuses an address byte.
    bool refused() const { return two[0].selected == true && !two[0].byte && two[1].selected == true && !two[1].byte; }
};

WordSeen read_word(ChipProbe& probe, int w) {
    WordSeen seen{read_twice(probe, {0, false, w}), {}};
    for (std::size_t i = 0; i < lows.size(); ++i) seen.two[i] = read_twice(probe, {0, true, (w << 8) | lows[i]});
    return seen;
}

Addressing look_at_addressing(ChipProbe& probe) {
    Addressing a;
    a.proves_one_byte = true;
    std::set<int> variety;
    for (const int w : words) {
        const WordSeen seen = read_word(probe, w);
        if (seen.silent() || seen.one.selected == false) return {.stop = true};
        a.sees_acknowledge = a.sees_acknowledge || seen.one.selected.has_value();
        a.any_data = a.any_data || (seen.one.byte && *seen.one.byte != idle_bus);
        a.proves_two_byte = a.proves_two_byte || seen.differ();
        a.proves_one_byte = a.proves_one_byte && (seen.alike() || seen.refused());
        if (seen.one.byte) variety.insert(*seen.one.byte);
    }
    // Cells that all read alike tell nothing: a blank chip reads so either way.
    if (variety.size() < 2) a.proves_one_byte = false;
    return a;
}

}  // namespace

TypeCheck check_type(ChipProbe& probe, const DeviceTypeInfo& type) {
    const bool two_byte_type = type.addressing == AddressingClass::two_byte;
    const Addressing a = look_at_addressing(probe);
    if (a.stop) return {};
    if (two_byte_type && a.proves_one_byte)
        return {TypeCheck::Verdict::answers_otherwise, otherwise("a part with one address byte", type)};
    if (!two_byte_type && a.proves_two_byte)
        return {TypeCheck::Verdict::answers_otherwise, otherwise("a part with two address bytes", type)};

    // The selects the type needs beyond A0h: its blocks.
    const int blocks = two_byte_type ? ((type.end_address >> 16) + 1) : ((type.end_address >> 8) + 1);
    std::string untold;
    for (int block = 1; block < blocks && block <= static_cast<int>(wire::max_block); ++block) {
        const Twice at = read_twice(probe, {block, two_byte_type, 0});
        if (at.silent) return {};
        if (at.selected == false)
            return {TypeCheck::Verdict::answers_otherwise,
                    otherwise("a part without select " + select_text(block), type)};
        if (!a.sees_acknowledge && at.byte == idle_bus && untold.empty()) untold = select_text(block);
    }
    if (a.sees_acknowledge || !a.any_data) return {};
    std::string text;
    if (!a.proves_one_byte && !a.proves_two_byte) text = "whether it takes one address byte or two";
    if (!untold.empty())
        text += (text.empty() ? "" : ", nor ") + std::string("whether it answers at select ") + untold +
                " (it reads FFh there)";
    if (text.empty()) return {};
    return {TypeCheck::Verdict::could_not_tell,
            "the box cannot see an acknowledge, and the type check could not tell " + text};
}

}  // namespace cobaltine::cli
