#include "formats/srecord.hpp"

#include <cstdint>
#include <numeric>
#include <vector>

#include "formats/format_error.hpp"
#include "formats/record_text.hpp"

namespace cobaltine::formats {

namespace {

constexpr std::size_t bytes_per_record = 16;

// The address bytes of each record type; 0 for the reserved S4.
constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

std::uint8_t checksum_of(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    const unsigned sum = std::accumulate(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), 0u);
    return static_cast<std::uint8_t>(~sum & 0xFF);
}

void append_record(std::string& out, int type, std::uint32_t address, std::string_view data) {
    const int width = address_bytes[type];
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(width + data.size() + 1)};
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(address >> shift));
    for (char c : data) bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(checksum_of(bytes, bytes.size()));
    out += 'S';
    out += static_cast<char>('0' + type);
    for (std::uint8_t b : bytes) append_hex(out, b, 2);
    out += '\n';
}

}  // namespace

DecodedImage decode_srecord(std::string_view content, std::size_t capacity) {
    ImageFiller image(capacity);
    std::size_t data_records = 0;
    bool ended = false;
    for_each_record_line(content, [&](int line, std::string_view text) {
        if (ended) throw FormatError(line, "text after the end record");
        if (text.size() < 2 || (text[0] != 'S' && text[0] != 's')) throw FormatError(line, "a record starts with 'S'");
        const int type = text[1] - '0';
        if (type < 0 || type > 9 || address_bytes[type] == 0)
            throw FormatError(line, "unknown record type S" + std::string(1, text[1]));
        const std::vector<std::uint8_t> bytes = record_bytes(text.substr(2), line);
        const auto width = static_cast<std::size_t>(address_bytes[type]);
        if (bytes.empty() || bytes[0] < width + 1 || bytes.size() != bytes[0] + 1u)
            throw FormatError(line, "bad length: the record says " + std::to_string(bytes.empty() ? 0 : bytes[0]) +
                                        " bytes and holds " + std::to_string(bytes.empty() ? 0 : bytes.size() - 1));
        const std::uint8_t wanted = checksum_of(bytes, bytes.size() - 1);
        if (bytes.back() != wanted) {
            std::string message = "bad checksum ";
            append_hex(message, bytes.back(), 2);
            message += "h (";
            append_hex(message, wanted, 2);
            throw FormatError(line, message + "h wanted)");
        }
        std::size_t address = 0;
        for (std::size_t i = 1; i <= width; ++i) address = address * 256 + bytes[i];
        const std::size_t length = bytes.size() - 2 - width;
        if (type >= 1 && type <= 3) {
            image.put(address, bytes.data() + 1 + width, length, line);
            ++data_records;
        } else if (type == 5 || type == 6) {
            if (address != data_records)
                throw FormatError(line, "the count says " + std::to_string(address) + " data records, " +
                                            std::to_string(data_records) + " came before it");
        } else if (type >= 7) {
            ended = true;
        }
        return true;
    });
    if (!ended) throw FormatError(0, "no end record (S7, S8 or S9): the file may be cut short");
    return image.finish();
}

std::string encode_srecord(std::string_view bytes) {
    std::string out;
    append_record(out, 0, 0, {});
    std::size_t records = 0;
    for (std::size_t address = 0; address < bytes.size(); address += bytes_per_record, ++records)
        append_record(out, address + bytes_per_record > 0x10000 ? 2 : 1, static_cast<std::uint32_t>(address),
                      bytes.substr(address, bytes_per_record));
    if (records <= 0xFFFF) append_record(out, 5, static_cast<std::uint32_t>(records), {});
    append_record(out, 9, 0, {});
    return out;
}

}  // namespace cobaltine::formats
