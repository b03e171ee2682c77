#pragma once
// SHA-256 of a byte string (FIPS 180-4), as 64 lower-case hex digits: the log names the image
// each chip was given by it.
#include <string>
#include <string_view>

namespace cobaltine::cli {

std::string sha256_hex(std::string_view bytes);

}  // namespace cobaltine::cli
