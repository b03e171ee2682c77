#pragma once
// What Intel HEX and S-record have in common: text lines of hex digit pairs after a start
// character, and an image that the records fill, each byte at most once and none past the
// device's end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/image_format.hpp"

namespace cobaltine::formats {

// Calls visit(line number, text) for every line that is not blank, without its line end
// and trailing blanks; visit returns false to end the walk there (an end record).
// Returns the number of the line that ended the walk, 0 when none did.
int for_each_record_line(std::string_view content, const std::function<bool(int, std::string_view)>& visit);

// The bytes that the hex digits spell; an odd count or a character that is no hex digit is
// a FormatError on that line.
std::vector<std::uint8_t> record_bytes(std::string_view digits, int line);

// A FormatError on that line, naming both sums, unless the record's checksum is the one wanted.
void expect_checksum(std::uint8_t found, std::uint8_t wanted, int line);

// Four upper-case hex digits and "h", as in messages.
std::string address_text(std::size_t address);
void append_hex(std::string& out, std::uint32_t value, int digits);

class ImageFiller {
public:
    explicit ImageFiller(std::size_t capacity);
    // Refuses bytes past the end and an address given twice with another value.
    void put(std::size_t address, const std::uint8_t* data, std::size_t count, int line);
    DecodedImage finish() {
        image_.given = std::move(given_);
        return std::move(image_);
    }

private:
    DecodedImage image_;
    std::vector<bool> given_;
};

}  // namespace cobaltine::formats
