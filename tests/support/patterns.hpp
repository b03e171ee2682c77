#pragma once
// Byte patterns for buffers, files and chips: byte i is (start + i * step) mod 256, so that
// a byte out of place shows, and a test names only its step and start.
#include <cstddef>
#include <string>

namespace cobaltine::testing {

inline std::string byte_pattern(std::size_t length, int step = 1, int start = 0) {
    std::string bytes;
    bytes.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes += static_cast<char>((start + static_cast<int>(i % 256) * step) & 0xFF);
    return bytes;
}

}  // namespace cobaltine::testing
