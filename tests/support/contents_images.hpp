#pragma once
// Chip images of the kinds with a checksum of their own, for tests: an EDID of a block or
// two, a DDR3 SPD of either CRC coverage and a DDR4 SPD, each right, and any of them with one
// byte changed after its checksum was made.
#include <cstdint>
#include <string>

#include "cli/contents_kinds.hpp"
#include "support/way_bench.hpp"

namespace cobaltine::testing {

// Maker "ABC", version 1.3; extensions blocks after the first; every block's sum right.
inline std::string edid_image(int extensions, unsigned seed) {
    std::string image = random_bytes(static_cast<std::size_t>(128 * (1 + extensions)), seed);
    image.replace(0, 8, std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8));
    image[8] = 0x04;  // A B C: 00001 00010 00011
    image[9] = 0x43;
    image[18] = 1;
    image[19] = 3;
    image[126] = static_cast<char>(extensions);
    for (std::size_t block = 0; block < image.size() / 128; ++block) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < 127; ++i) sum += static_cast<unsigned char>(image[block * 128 + i]);
        image[block * 128 + 127] = static_cast<char>((256 - sum % 256) % 256);
    }
    return image;
}

// byte0 tells the sizes and, on DDR3, the CRC's coverage (bit 7: bytes 0 to 116).
inline std::string spd_image(unsigned char key, unsigned char byte0, std::size_t size, unsigned seed) {
    std::string image = random_bytes(size, seed);
    image[0] = static_cast<char>(byte0);
    image[1] = 0x11;
    image[2] = static_cast<char>(key);
    const std::size_t covered = key == 0x0B && (byte0 & 0x80) != 0 ? 117 : 126;
    const std::uint16_t crc = cli::crc16_xmodem(std::string_view(image).substr(0, covered));
    image[126] = static_cast<char>(crc & 0xFF);
    image[127] = static_cast<char>(crc >> 8);
    return image;
}

}  // namespace cobaltine::testing
