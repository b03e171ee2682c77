#pragma once
// Intel HEX: ":LLAAAATT<data>CC" lines. Read: data (00), end of file (01), extended segment
// (02) and linear (04) address records; the start address records (03, 05) carry nothing
// for an EEPROM and are passed over. Written: 16 bytes a record, an extended linear address
// record wherever a 64 KB page begins past the first, and the end record.
#include <cstddef>
#include <string>
#include <string_view>

#include "formats/image_format.hpp"

namespace cobaltine::formats {

DecodedImage decode_intel_hex(std::string_view content, std::size_t capacity);
std::string encode_intel_hex(std::string_view bytes, std::size_t base_address = 0);

}  // namespace cobaltine::formats
