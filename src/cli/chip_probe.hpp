#pragma once
// What chip detection needs of a link: one byte read, or written and read back, at a device
// select and a word address of one or two bytes. Over the box's plain commands ("T" mode,
// "C" select, "R", "W"); a direct I2C adapter can stand in the same place.
namespace cobaltine::cli {

struct ProbeAt {
    int block = 0;          // the select's bits 3..1: 0 to 7 (two-byte: 0 to 3, address bits 17:16)
    bool two_byte = false;  // the word address in two bytes
    int address = 0;        // 0..255 with one byte, 0..FFFFh with two
    bool operator==(const ProbeAt&) const = default;
};

class ChipProbe {
public:
    virtual ~ChipProbe() = default;
    // 0..255: a chip that does not acknowledge reads FFh, the idle bus; -1: no answer at all.
    virtual int read(const ProbeAt& at) = 0;
    // The byte read back after the write, as read() gives it.
    virtual int write(const ProbeAt& at, int value) = 0;
};

}  // namespace cobaltine::cli
