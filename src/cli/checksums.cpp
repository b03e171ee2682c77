#include "cli/checksums.hpp"

#include <array>
#include <cstddef>

#include "cli/sha256.hpp"

namespace cobaltine::cli {

namespace {

std::string hex_of(std::uint32_t value, int digits) {
    static constexpr char digit[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digit[value & 0xF];
    return text;
}

constexpr std::array<std::uint32_t, 256> crc32_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

}  // namespace

std::uint32_t crc32_of(std::string_view bytes) {
    static constexpr std::array<std::uint32_t, 256> table = crc32_table();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string sha256_of(std::string_view bytes) { return sha256_hex(bytes); }

Checksums checksums_of(std::string_view bytes) { return {hex_of(crc32_of(bytes), 8), sha256_of(bytes)}; }

std::string checksums_text(const Checksums& checksums) {
    return "CRC-32 " + checksums.crc32 + ", SHA-256 " + checksums.sha256;
}

}  // namespace cobaltine::cli
