#pragma once
// What detection concludes from what it saw, and from nothing else: each probe as it was sent
// (the select, one or two address bytes, a read or a write) and what came back (the byte, and
// whether the select was acknowledged where the transport sees that). Every way a chip could
// be (a type, its pins looked at or not, its WP pin high with the data acknowledged or not)
// stays while some contents of it would have answered exactly so. No transport here: every
// transport hands in the same observations.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/device_types.hpp"
#include "cli/chip_probe.hpp"

namespace cobaltine::cli {

// One probe and what came back.
struct Observation {
    ProbeAt at;
    bool write = false;
    int written = 0;  // a write's byte
    // The byte read (for a write: read back after it). The box answers FFh for a byte it could
    // not read; nullopt: the transfer stopped at a byte after the select that was not
    // acknowledged, or the read-back did not come.
    std::optional<int> byte;
    // Whether the select was acknowledged; nullopt where the transport cannot see it (the box's
    // plain commands).
    std::optional<bool> selected;
};

// The WP pin: low, or high with the data bytes acknowledged (and dropped) or not acknowledged.
enum class WriteProtect { none, acknowledged, not_acknowledged };

// One way the chip could be.
struct Hypothesis {
    DeviceType type;
    bool pins_ignored;  // it takes no notice of the select's chip-address bits
    WriteProtect wp;
    bool write_protected() const { return wp != WriteProtect::none; }
    bool one_byte() const;
};

// Where a probe lands under a hypothesis: no chip acknowledges, a cell, or a cell that cannot
// be told (a one-byte address on a two-byte part: the low address byte is whatever the counter
// held).
struct Landing {
    enum Kind { none, on_cell, unknown } kind;
    std::uint32_t cell = 0;
    bool operator==(const Landing&) const = default;
};

// Every way a chip of some type could be, smallest type first.
std::vector<Hypothesis> every_hypothesis();
Landing land(const Hypothesis& h, const ProbeAt& at);
// Whether some contents of the hypothesis's chip give every answer seen.
bool consistent(const Hypothesis& h, std::span<const Observation> observations);
// The types of the hypotheses, smallest first, each once.
std::vector<DeviceType> types_of(const std::vector<Hypothesis>& hypotheses);
// The types that some chip could be after these observations, smallest first.
std::vector<DeviceType> remaining_types(std::span<const Observation> observations);
// Of the remaining hypotheses, the types (larger than the smallest left) that answered so only
// because their contents repeat: every way they could be has two reads that gave one byte from
// one cell of the smallest type and from two cells of theirs.
std::vector<DeviceType> only_if_repeating(const std::vector<Hypothesis>& remaining,
                                          std::span<const Observation> observations);

}  // namespace cobaltine::cli
