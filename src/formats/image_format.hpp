#pragma once
// The device image files: raw binary (byte a at offset a), Intel HEX and Motorola
// S-record. Reading gives an image of exactly the device's size, with FFh (an erased cell)
// wherever the file gives no byte; writing gives the whole image.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobaltine::formats {

enum class ImageFormat { bin, ihex, srec };

// From the file name's extension, in either case, by the table of the names in common use
// for Intel HEX (.hex, .ihx ...) and S-record (.srec, .s19 ...); BIN for every other name.
ImageFormat format_for_name(std::string_view file_name);
// "bin", "ihex" or "srec", or a word users give one ("hex", "intel"; "s19", "mot"), in either
// case; nullopt for anything else.
std::optional<ImageFormat> format_named(std::string_view name);
// Every name format_named takes.
std::vector<std::string> format_words();
std::string_view format_name(ImageFormat format);

inline constexpr char gap_byte = '\xFF';

struct DecodedImage {
    std::string bytes;                           // exactly the capacity asked for
    std::optional<std::size_t> highest_address;  // the last address the file gave a byte for
    std::vector<bool> given;                     // for each address: whether the file gave its byte
    bool unterminated = false;                   // an S-record without end record or count, taken
};

// capacity: the device's size. Throws FormatError for a malformed file or a byte past the
// device's end. allow_unterminated: an S-record with neither an end record nor a count is
// taken as it is (and said so in unterminated) instead of refused as maybe cut short.
DecodedImage decode_image(ImageFormat format, std::string_view content, std::size_t capacity,
                          bool allow_unterminated = false);
// base_address: the address of the first byte (part of a chip); a BIN holds the bytes alone.
std::string encode_image(ImageFormat format, std::string_view bytes, std::size_t base_address = 0);

// The text format whose records make up the whole content, if one does: every line that is
// not blank a record line of it (':' or 'S0' to 'S9', then hex digits only). Tells a text
// image that came under a name that does not say so.
std::optional<ImageFormat> records_format(std::string_view content);

// The most a file of this format can take for a device of that capacity: a BIN its bytes; a
// text image 16 characters a byte (one-byte records with their line ends) and 64 KiB for
// header and end records. Nothing beyond it needs reading.
std::size_t largest_file(ImageFormat format, std::size_t capacity);
// Throws FormatError for a file of file_bytes that is larger than that.
void check_file_size(ImageFormat format, std::size_t file_bytes, std::size_t capacity);

}  // namespace cobaltine::formats
