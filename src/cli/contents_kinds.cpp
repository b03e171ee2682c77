#include "cli/contents_kinds.hpp"

#include <algorithm>
#include <array>

#include "cli/hex_text.hpp"

namespace cobaltine::cli {

namespace {

constexpr std::size_t edid_block = 128;
constexpr std::string_view edid_header{"\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8};
constexpr std::size_t edid_maker = 8;     // two bytes, three letters of 5 bits, 1 for A
constexpr std::size_t edid_version = 18;  // then the revision
constexpr std::size_t edid_extensions = 126;

constexpr std::size_t spd_key_byte = 2;
constexpr unsigned char ddr3_key = 0x0B;
constexpr unsigned char ddr4_key = 0x0C;
constexpr std::size_t spd_crc_at = 126;  // low byte, then high
constexpr std::size_t spd_base = 128;

unsigned byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::size_t edid_blocks(std::string_view bytes) {
    return std::min<std::size_t>(1 + byte_at(bytes, edid_extensions), bytes.size() / edid_block);
}

// The byte that makes block n sum to 0.
unsigned edid_sum_byte(std::string_view bytes, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < edid_block; ++i) sum += byte_at(bytes, n * edid_block + i);
    return (256 - sum % 256) % 256;
}

std::string edid_maker_letters(std::string_view bytes) {
    const unsigned id = byte_at(bytes, edid_maker) << 8 | byte_at(bytes, edid_maker + 1);
    std::string letters;
    for (const int shift : {10, 5, 0}) {
        const unsigned code = (id >> shift) & 0x1F;
        letters += code >= 1 && code <= 26 ? static_cast<char>('A' + code - 1) : '?';
    }
    return letters;
}

std::optional<Contents> edid_of(std::string_view bytes) {
    if (bytes.size() < edid_block || bytes.substr(0, edid_header.size()) != edid_header) return std::nullopt;
    const std::size_t blocks = edid_blocks(bytes);
    Contents c{ContentsKind::edid,
               std::to_string(byte_at(bytes, edid_version)) + "." + std::to_string(byte_at(bytes, edid_version + 1)) +
                   ", maker " + edid_maker_letters(bytes) + ", " + std::to_string(blocks) +
                   (blocks == 1 ? " block" : " blocks"),
               {}};
    for (std::size_t n = 0; n < blocks; ++n)
        c.checksums.push_back(
            {"block " + std::to_string(n), byte_at(bytes, n * edid_block + edid_block - 1), edid_sum_byte(bytes, n)});
    return c;
}

// Byte 0: bits 3-0 the bytes used, bits 6-4 the device's size; only the codes each type defines.
bool spd_sizes_plausible(unsigned byte0, unsigned most_used) {
    const unsigned used = byte0 & 0x0F;
    const unsigned total = (byte0 >> 4) & 0x07;
    return used >= 1 && used <= most_used && (total == 1 || total == 2);
}

std::size_t spd_crc_length(ContentsKind kind, unsigned byte0) {
    return kind == ContentsKind::ddr3_spd && (byte0 & 0x80) != 0 ? 117 : 126;
}

std::optional<Contents> spd_of(std::string_view bytes) {
    if (bytes.size() < spd_base) return std::nullopt;
    const unsigned key = byte_at(bytes, spd_key_byte);
    const unsigned byte0 = byte_at(bytes, 0);
    ContentsKind kind;
    if (key == ddr3_key && spd_sizes_plausible(byte0, 3)) kind = ContentsKind::ddr3_spd;
    else if (key == ddr4_key && spd_sizes_plausible(byte0, 4)) kind = ContentsKind::ddr4_spd;
    else return std::nullopt;
    const unsigned revision = byte_at(bytes, 1);
    const std::size_t length = spd_crc_length(kind, byte0);
    Contents c{kind, "revision " + std::to_string(revision >> 4) + "." + std::to_string(revision & 0x0F), {}};
    c.checksums.push_back({"base CRC (bytes 0 to " + std::to_string(length - 1) + ")",
                           byte_at(bytes, spd_crc_at) | byte_at(bytes, spd_crc_at + 1) << 8,
                           crc16_xmodem(bytes.substr(0, length))});
    return c;
}

std::string hex_text_of(unsigned value, bool wide) {
    return wide ? address_text(static_cast<int>(value)) : byte_text(static_cast<int>(value));
}

}  // namespace

bool Contents::right() const {
    return std::all_of(checksums.begin(), checksums.end(), [](const ContentsChecksum& c) { return c.right(); });
}

std::uint16_t crc16_xmodem(std::string_view bytes) {
    unsigned crc = 0;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned>(static_cast<unsigned char>(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    return static_cast<std::uint16_t>(crc & 0xFFFF);
}

std::optional<Contents> recognise_contents(std::string_view bytes) {
    if (auto edid = edid_of(bytes)) return edid;
    return spd_of(bytes);
}

std::vector<std::string> fix_contents_checksums(std::string& bytes) {
    std::vector<std::string> fixed;
    const std::optional<Contents> contents = recognise_contents(bytes);
    if (!contents) return fixed;
    const bool wide = contents->kind != ContentsKind::edid;
    for (std::size_t n = 0; n < contents->checksums.size(); ++n) {
        const ContentsChecksum& c = contents->checksums[n];
        if (c.right()) continue;
        if (wide) {
            bytes[spd_crc_at] = static_cast<char>(c.computed & 0xFF);
            bytes[spd_crc_at + 1] = static_cast<char>(c.computed >> 8);
        } else {
            bytes[n * edid_block + edid_block - 1] = static_cast<char>(c.computed);
        }
        const std::string what = contents->kind == ContentsKind::edid ? "the EDID's " : "the SPD's ";
        fixed.push_back(what + c.name + " checksum: " + hex_text_of(c.stored, wide) + " became " +
                        hex_text_of(c.computed, wide));
    }
    return fixed;
}

std::string_view contents_kind_name(ContentsKind kind) {
    switch (kind) {
    case ContentsKind::edid: return "edid";
    case ContentsKind::ddr3_spd: return "ddr3_spd";
    case ContentsKind::ddr4_spd: return "ddr4_spd";
    }
    return "";
}

std::string contents_text(const Contents& c) {
    std::string text = c.kind == ContentsKind::edid       ? "an EDID "
                       : c.kind == ContentsKind::ddr3_spd ? "a DDR3 SPD, "
                                                          : "a DDR4 SPD, ";
    text += c.detail;
    if (c.right()) return text + (c.checksums.size() == 1 ? ": its checksum is right" : ": every checksum is right");
    const bool wide = c.kind != ContentsKind::edid;
    std::string wrong;
    for (const ContentsChecksum& s : c.checksums)
        if (!s.right())
            wrong += (wrong.empty() ? "" : ", ") + s.name + "'s checksum is " + hex_text_of(s.stored, wide) +
                     ", it should be " + hex_text_of(s.computed, wide);
    return text + ": " + wrong + " (program --fix-checksums corrects it)";
}

}  // namespace cobaltine::cli
