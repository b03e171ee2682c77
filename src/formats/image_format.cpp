#include "formats/image_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "formats/format_error.hpp"
#include "formats/intel_hex.hpp"
#include "formats/record_text.hpp"
#include "formats/srecord.hpp"

namespace cobaltine::formats {

namespace {

// The names in common use for each text format; .s is left out, as assembler sources have it.
constexpr std::array<std::pair<std::string_view, ImageFormat>, 12> extensions{{
    {".hex", ImageFormat::ihex},
    {".ihx", ImageFormat::ihex},
    {".ihex", ImageFormat::ihex},
    {".h86", ImageFormat::ihex},
    {".mcs", ImageFormat::ihex},
    {".srec", ImageFormat::srec},
    {".s19", ImageFormat::srec},
    {".s28", ImageFormat::srec},
    {".s37", ImageFormat::srec},
    {".mot", ImageFormat::srec},
    {".sx", ImageFormat::srec},
    {".exo", ImageFormat::srec},
}};

// Each format's own name first; then the words users give it.
constexpr std::array<std::pair<std::string_view, ImageFormat>, 7> names{{
    {"bin", ImageFormat::bin},
    {"ihex", ImageFormat::ihex},
    {"srec", ImageFormat::srec},
    {"hex", ImageFormat::ihex},
    {"intel", ImageFormat::ihex},
    {"s19", ImageFormat::srec},
    {"mot", ImageFormat::srec},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The format a line is a record of: ':' and hex digits, or 'S', a type digit and hex digits.
std::optional<ImageFormat> record_line_format(std::string_view line) {
    std::size_t digits_from = 1;
    ImageFormat format = ImageFormat::ihex;
    if (line.front() != ':') {
        if (line.size() < 2 || (line[0] != 'S' && line[0] != 's') || line[1] < '0' || line[1] > '9')
            return std::nullopt;
        digits_from = 2;
        format = ImageFormat::srec;
    }
    if (line.size() == digits_from ||
        !std::all_of(line.begin() + static_cast<std::ptrdiff_t>(digits_from), line.end(), is_hex_digit))
        return std::nullopt;
    return format;
}

DecodedImage decode_bin(std::string_view content, std::size_t capacity) {
    check_file_size(ImageFormat::bin, content.size(), capacity);
    DecodedImage image{std::string(capacity, gap_byte), std::nullopt, std::vector<bool>(capacity, false)};
    std::copy(content.begin(), content.end(), image.bytes.begin());
    std::fill(image.given.begin(), image.given.begin() + static_cast<std::ptrdiff_t>(content.size()), true);
    if (!content.empty()) image.highest_address = content.size() - 1;
    return image;
}

}  // namespace

ImageFormat format_for_name(std::string_view file_name) {
    const std::string name = lower(file_name);
    for (const auto& [extension, format] : extensions)
        if (name.size() > extension.size() && name.ends_with(extension)) return format;
    return ImageFormat::bin;
}

std::optional<ImageFormat> format_named(std::string_view name) {
    for (const auto& [text, format] : names)
        if (text == lower(name)) return format;
    return std::nullopt;
}

std::vector<std::string> format_words() {
    std::vector<std::string> words;
    for (const auto& [text, format] : names) words.emplace_back(text);
    return words;
}

std::string_view format_name(ImageFormat format) {
    for (const auto& [text, f] : names)
        if (f == format) return text;
    return "bin";
}

DecodedImage decode_image(ImageFormat format, std::string_view content, std::size_t capacity, bool allow_unterminated) {
    switch (format) {
    case ImageFormat::ihex: return decode_intel_hex(content, capacity);
    case ImageFormat::srec: return decode_srecord(content, capacity, allow_unterminated);
    case ImageFormat::bin: break;
    }
    return decode_bin(content, capacity);
}

std::optional<ImageFormat> records_format(std::string_view content) {
    std::optional<ImageFormat> found;
    bool records = true;
    for_each_record_line(content, [&](int, std::string_view line) {
        const std::optional<ImageFormat> format = record_line_format(line);
        records = format && (!found || format == found);
        found = format;
        return records;
    });
    return records ? found : std::nullopt;
}

std::string encode_image(ImageFormat format, std::string_view bytes, std::size_t base_address) {
    switch (format) {
    case ImageFormat::ihex: return encode_intel_hex(bytes, base_address);
    case ImageFormat::srec: return encode_srecord(bytes, base_address);
    case ImageFormat::bin: break;
    }
    return std::string(bytes);
}

std::size_t largest_file(ImageFormat format, std::size_t capacity) {
    constexpr std::size_t text_chars_per_byte = 16;
    constexpr std::size_t text_margin = std::size_t{64} * 1024;
    return format == ImageFormat::bin ? capacity : capacity * text_chars_per_byte + text_margin;
}

void check_file_size(ImageFormat format, std::size_t file_bytes, std::size_t capacity) {
    if (file_bytes <= largest_file(format, capacity)) return;
    if (format == ImageFormat::bin)
        throw FormatError(
            0, "the file holds " + std::to_string(file_bytes) + " bytes, the device only " + std::to_string(capacity));
    throw FormatError(0, "the file holds " + std::to_string(file_bytes) + " bytes, more than any " +
                             std::string(format_name(format)) + " image of the device");
}

}  // namespace cobaltine::formats
