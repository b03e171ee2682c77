#pragma once
// Byte patterns for buffers, files and chips: byte i is (start + i * step) mod 256, so that
// a byte out of place shows, and a test names only its step and start.
#include <cstddef>
#include <initializer_list>
#include <random>
#include <string>

namespace cobaltine::testing {

inline std::string byte_pattern(std::size_t length, int step = 1, int start = 0) {
    std::string bytes;
    bytes.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes += static_cast<char>((start + static_cast<int>(i % 256) * step) & 0xFF);
    return bytes;
}

// As byte_pattern, and each 256-byte block (and 64 KB block) shifted by its number, so that a
// byte from another block at the same offset shows too.
inline std::string block_pattern(std::size_t length, int step = 7, int start = 3) {
    std::string bytes = byte_pattern(length, step, start);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((static_cast<unsigned char>(bytes[i]) + (i >> 8) * 37 + (i >> 16) * 101) & 0xFF);
    return bytes;
}

// Bytes as a user's chip holds them: no pattern a misplaced byte could hide in.
inline std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Bytes as text, for building buffers, frames and expected logs: bytes({0x1A, 0x00}).
inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(static_cast<unsigned char>(v));
    return s;
}

}  // namespace cobaltine::testing
