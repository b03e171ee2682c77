#pragma once
// What a chip's contents are, where they carry a fixed signature and a checksum of their own:
// an EDID (a monitor's: the header 00 FF FF FF FF FF FF 00, each 128-byte block summing to 0
// mod 256, the maker's three letters and the version) and a DDR3 or DDR4 SPD (a memory
// module's: the key byte at 2 names the memory type; the base section's CRC-16, polynomial
// 1021h from 0, low byte at 126 and high byte at 127, over bytes 0 to 125, or 0 to 116 on
// DDR3 when byte 0's bit 7 says so).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobaltine::cli {

enum class ContentsKind { edid, ddr3_spd, ddr4_spd };

struct ContentsChecksum {
    std::string name;  // "block 0", "base CRC"
    unsigned stored;
    unsigned computed;
    bool right() const { return stored == computed; }
};

struct Contents {
    ContentsKind kind;
    std::string detail;  // "1.3, maker ABC, 2 blocks"; "revision 1.1"
    std::vector<ContentsChecksum> checksums;
    bool right() const;
};

// CRC-16 with polynomial 1021h, starting from 0, not reflected (its check value for
// "123456789" is 31C3h).
std::uint16_t crc16_xmodem(std::string_view bytes);

// The contents the bytes (from the first address of the range) hold, if they are one of the kinds.
std::optional<Contents> recognise_contents(std::string_view bytes);
// The checksums corrected in place; one line for each that changed.
std::vector<std::string> fix_contents_checksums(std::string& bytes);

std::string_view contents_kind_name(ContentsKind kind);  // "edid", "ddr3_spd", "ddr4_spd"
// "an EDID 1.3, maker ABC, 2 blocks: every checksum right"; "... block 1's checksum is 12h, it should be 34h".
std::string contents_text(const Contents& contents);

}  // namespace cobaltine::cli
