#include "cli/detection_reasoning.hpp"

#include <algorithm>
#include <map>

namespace cobaltine::cli {

namespace {

constexpr int idle_bus = 0xFF;

struct Shape {
    std::uint32_t size;
    bool two_byte;
    int block_bits;
};

Shape shape_of(DeviceType type) {
    const DeviceTypeInfo& info = device_type_info(type);
    const auto size = static_cast<std::uint32_t>(info.end_address + 1);
    const bool two_byte = info.addressing == AddressingClass::two_byte;
    const std::uint32_t unit = two_byte ? 65536u : 256u;
    int bits = 0;
    while ((unit << bits) < size) ++bits;
    return {size, two_byte, bits};
}

// The cells whose contents the answers so far have fixed.
class KnownCells {
public:
    // Whether the cell may hold value; from now on it does.
    bool agree(std::uint32_t cell, int value) {
        const auto [it, fresh] = known_.try_emplace(cell, value);
        return fresh || it->second == value;
    }
    void set(std::uint32_t cell, int value) { known_[cell] = value; }
    void forget(std::uint32_t cell) { known_.erase(cell); }

private:
    std::map<std::uint32_t, int> known_;
};

// A two-byte address on a one-byte part sends its low byte as a data byte, which a part whose
// WP pin is high without acknowledging data refuses: the read never comes.
bool data_refused(const Hypothesis& h, const ProbeAt& at) {
    return at.two_byte && h.one_byte() && h.wp == WriteProtect::not_acknowledged;
}

bool read_fits(const Hypothesis& h, const Landing& l, const Observation& o, KnownCells& known) {
    if (l.kind == Landing::none) return !o.byte || *o.byte == idle_bus;
    if (l.kind == Landing::unknown) return true;
    if (data_refused(h, o.at)) return !o.byte || *o.byte == idle_bus || known.agree(l.cell, *o.byte);
    return o.byte && known.agree(l.cell, *o.byte);
}

bool write_fits(const Hypothesis& h, const Landing& l, const Observation& o, KnownCells& known) {
    if (l.kind == Landing::none) return !o.byte || *o.byte == idle_bus;
    if (l.kind == Landing::unknown) return true;  // a one-byte write to a two-byte part writes nothing
    if (!o.byte) {
        if (!h.write_protected()) known.forget(l.cell);  // it may have taken
        return true;
    }
    if (h.wp == WriteProtect::not_acknowledged && *o.byte == idle_bus) return true;  // the box's answer to a refusal
    if (h.write_protected()) return known.agree(l.cell, *o.byte);
    if (*o.byte != o.written) return false;
    known.set(l.cell, o.written);
    return true;
}

}  // namespace

bool Hypothesis::one_byte() const { return !shape_of(type).two_byte; }

std::vector<Hypothesis> every_hypothesis() {
    std::vector<Hypothesis> out;
    for (const DeviceType type : device_types_by_size) {
        const Shape s = shape_of(type);
        // The 24C00 has no pins to compare; the 24C16 uses every bit for its blocks; makers
        // differ on the 24C01 to 24C08 only.
        std::vector<bool> ignored{false};
        if (type == DeviceType::c24c00) ignored = {true};
        else if (!s.two_byte && s.block_bits < 3) ignored = {false, true};
        for (const bool pins_ignored : ignored)
            for (const WriteProtect wp :
                 {WriteProtect::none, WriteProtect::acknowledged, WriteProtect::not_acknowledged})
                out.push_back({type, pins_ignored, wp});
    }
    return out;
}

Landing land(const Hypothesis& h, const ProbeAt& at) {
    const Shape s = shape_of(h.type);
    if (!h.pins_ignored && (at.block >> s.block_bits) != 0) return {Landing::none};
    const auto block = static_cast<std::uint32_t>(at.block) & ((1u << s.block_bits) - 1u);
    const auto address = static_cast<std::uint32_t>(at.address);
    const std::uint32_t mask = s.size - 1;
    if (!s.two_byte) {
        // Two address bytes: the first (high) is the word address; the second is a data byte
        // that the repeated START of the read drops.
        const std::uint32_t word = at.two_byte ? (address >> 8) & 0xFF : address & 0xFF;
        return {Landing::on_cell, ((block << 8) | word) & mask};
    }
    if (!at.two_byte) return {Landing::unknown};
    return {Landing::on_cell, ((block << 16) | address) & mask};
}

bool consistent(const Hypothesis& h, std::span<const Observation> observations) {
    KnownCells known;
    for (const Observation& o : observations) {
        const Landing l = land(h, o.at);
        if (o.selected && *o.selected != (l.kind != Landing::none)) return false;
        if (!(o.write ? write_fits(h, l, o, known) : read_fits(h, l, o, known))) return false;
    }
    return true;
}

std::vector<DeviceType> types_of(const std::vector<Hypothesis>& hypotheses) {
    std::vector<DeviceType> out;
    for (const DeviceType type : device_types_by_size)
        if (std::any_of(hypotheses.begin(), hypotheses.end(), [type](const Hypothesis& h) { return h.type == type; }))
            out.push_back(type);
    return out;
}

std::vector<DeviceType> remaining_types(std::span<const Observation> observations) {
    std::vector<Hypothesis> hs = every_hypothesis();
    std::erase_if(hs, [observations](const Hypothesis& h) { return !consistent(h, observations); });
    return types_of(hs);
}

std::vector<DeviceType> only_if_repeating(const std::vector<Hypothesis>& remaining,
                                          std::span<const Observation> observations) {
    const std::vector<DeviceType> types = types_of(remaining);
    if (types.size() < 2) return {};
    const auto smallest = std::find_if(remaining.begin(), remaining.end(),
                                       [&types](const Hypothesis& h) { return h.type == types.front(); });
    // The reads that gave a byte, grouped by the smallest type's cell.
    std::map<std::uint32_t, std::vector<const Observation*>> by_cell;
    for (const Observation& o : observations) {
        const Landing l = land(*smallest, o.at);
        if (!o.write && o.byte && l.kind == Landing::on_cell) by_cell[l.cell].push_back(&o);
    }
    const auto repeats = [&by_cell](const Hypothesis& h) {
        for (const auto& [cell, reads] : by_cell) {
            std::map<std::uint32_t, int> cells;  // the hypothesis's cells these reads land on
            for (const Observation* o : reads)
                if (const Landing l = land(h, o->at); l.kind == Landing::on_cell) cells[l.cell] = *o->byte;
            if (cells.size() > 1) return true;
        }
        return false;
    };
    std::vector<DeviceType> out;
    for (const DeviceType type : types) {
        if (type == types.front()) continue;
        if (std::all_of(remaining.begin(), remaining.end(),
                        [&](const Hypothesis& h) { return h.type != type || repeats(h); }))
            out.push_back(type);
    }
    return out;
}

}  // namespace cobaltine::cli
