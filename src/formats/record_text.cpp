#include "formats/record_text.hpp"

#include "formats/format_error.hpp"

namespace cobaltine::formats {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string character_text(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 32 && byte < 127) return std::string("'") + c + "'";
    std::string text = "byte ";
    append_hex(text, byte, 2);
    return text + "h";
}

}  // namespace

int for_each_record_line(std::string_view content, const std::function<bool(int, std::string_view)>& visit) {
    int number = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty()) continue;
        if (!visit(number, line)) return number;
    }
    return 0;
}

std::vector<std::uint8_t> record_bytes(std::string_view digits, int line) {
    for (char c : digits)
        if (hex_value(c) < 0) throw FormatError(line, character_text(c) + " is not a hex digit");
    if (digits.size() % 2 != 0) throw FormatError(line, "odd number of hex digits");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(hex_value(digits[i]) * 16 + hex_value(digits[i + 1])));
    return bytes;
}

void append_hex(std::string& out, std::uint32_t value, int digits) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

void expect_checksum(std::uint8_t found, std::uint8_t wanted, int line) {
    if (found == wanted) return;
    std::string message = "bad checksum ";
    append_hex(message, found, 2);
    message += "h (";
    append_hex(message, wanted, 2);
    throw FormatError(line, message + "h wanted)");
}

std::string address_text(std::size_t address) {
    std::string text;
    append_hex(text, static_cast<std::uint32_t>(address), address > 0xFFFF ? 8 : 4);
    return text + "h";
}

ImageFiller::ImageFiller(std::size_t capacity)
    : image_{std::string(capacity, gap_byte), std::nullopt, {}}, given_(capacity, false) {}

void ImageFiller::put(std::size_t address, const std::uint8_t* data, std::size_t count, int line) {
    if (count == 0) return;
    const std::size_t last = address + count - 1;
    if (last >= image_.bytes.size())
        throw FormatError(line, "record at " + address_text(address) + " to " + address_text(last) +
                                    " lies past the device's end (" + address_text(image_.bytes.size() - 1) + ")");
    for (std::size_t i = 0; i < count; ++i) {
        const char byte = static_cast<char>(data[i]);
        if (given_[address + i] && image_.bytes[address + i] != byte)
            throw FormatError(line, "address " + address_text(address + i) + " is given twice, with two values");
        given_[address + i] = true;
        image_.bytes[address + i] = byte;
    }
    if (!image_.highest_address || last > *image_.highest_address) image_.highest_address = last;
}

}  // namespace cobaltine::formats
