#pragma once
// Motorola S-record: "S<type><count><address><data><checksum>" lines. Read: the header (S0)
// is passed over, data with 16-, 24- or 32-bit addresses (S1, S2, S3), the record counts
// (S5, S6) are checked against the data records before them, and an end record (S7, S8,
// S9) ends the file. A file without an end record is whole when a count follows its last
// data record; without either it may be cut short and is refused, unless the caller allows
// it (a file cut short cannot be told from it then). Written: an empty
// header, S1 records of 16 bytes (S2 past 64 KB), the count and S9.
#include <cstddef>
#include <string>
#include <string_view>

#include "formats/image_format.hpp"

namespace cobaltine::formats {

DecodedImage decode_srecord(std::string_view content, std::size_t capacity, bool allow_unterminated = false);
std::string encode_srecord(std::string_view bytes, std::size_t base_address = 0);

}  // namespace cobaltine::formats
