#pragma once
// A program or verify file laid on the part of the chip the pass covers. A BIN's first byte
// lies at the range's first address; a HEX or S-record file's records give the chip's own
// addresses, and every one of them must lie inside the range.
#include <string>
#include <vector>

#include "formats/image_format.hpp"
#include "link/pass_link.hpp"

namespace cobaltine::cli {

struct PlacedImage {
    std::string bytes;                // one per chip address, FFh where the file gives none
    std::vector<AddressRange> spans;  // what program writes: the range, or with keep_rest the file's own runs
    int filled = 0;                   // addresses of the range the file gives no byte for (FFh on the chip)
};

// Throws FileProblem ("PATH: reason") for a file that reaches outside the range.
PlacedImage place_image(const std::string& path, const formats::DecodedImage& file, formats::ImageFormat format,
                        const AddressRange& range, bool keep_rest);

// "100 bytes of the range are not in FILE and become FFh (--keep-rest leaves them as they are)"; "" when none.
std::string fill_notice(const std::string& path, const PlacedImage& image);

}  // namespace cobaltine::cli
