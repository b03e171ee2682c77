#pragma once
// What chip detection needs of a link: one byte read, or written and read back, at a device
// select and a word address of one or two bytes. Over the box's plain commands ("T" mode,
// "C" select, "R", "W"), or straight over a direct adapter's bus, which also sees whether the
// select was acknowledged.
#include <optional>
#include <string_view>

namespace cobaltine::cli {

struct ProbeAt {
    int block = 0;          // the select's bits 3..1: 0 to 7 (two-byte: 0 to 3, address bits 17:16)
    bool two_byte = false;  // the word address in two bytes
    int address = 0;        // 0..255 with one byte, 0..FFFFh with two
    bool operator==(const ProbeAt&) const = default;
};

struct ProbeAnswer {
    enum class Kind {
        answered,
        silent,    // no answer at all: the box fell silent
        not_sent,  // the transport cannot send this probe (an SMBus-only adapter, two address bytes)
    } kind = Kind::answered;
    // The byte read (or read back after a write); a box answers FFh for one it could not read.
    // nullopt: a byte after the select was not acknowledged, or the read-back did not come.
    std::optional<int> byte;
    std::optional<bool> selected;        // whether the select was acknowledged, where that is seen
    std::string_view why_not_sent = {};  // not_sent: the transport's own words for it
};

class ChipProbe {
public:
    virtual ~ChipProbe() = default;
    virtual ProbeAnswer read(const ProbeAt& at) = 0;
    // The byte read back after the write, as read() gives it.
    virtual ProbeAnswer write(const ProbeAt& at, int value) = 0;
};

}  // namespace cobaltine::cli
