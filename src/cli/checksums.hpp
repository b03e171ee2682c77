#pragma once
// The checksums users compare images by: CRC-32 (the one of zip and PNG: polynomial
// 04C11DB7h reflected, starting and ending with all ones) and SHA-256, both as lower-case hex
// as sha256sum and crc32 print them.
#include <cstdint>
#include <string>
#include <string_view>

namespace cobaltine::cli {

std::uint32_t crc32_of(std::string_view bytes);
std::string sha256_of(std::string_view bytes);  // 64 hex digits, by sha256.hpp's

struct Checksums {
    std::string crc32;   // 8 hex digits
    std::string sha256;  // 64 hex digits
    bool operator==(const Checksums&) const = default;
};
Checksums checksums_of(std::string_view bytes);

// "CRC-32 cbf43926, SHA-256 e3b0...", for the text report.
std::string checksums_text(const Checksums& checksums);

}  // namespace cobaltine::cli
