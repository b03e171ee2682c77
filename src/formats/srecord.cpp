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
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(address >> shift));
    for (char c : data) bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(checksum_of(bytes, bytes.size()));
    out += 'S';
    out += static_cast<char>('0' + type);
    for (std::uint8_t b : bytes) append_hex(out, b, 2);
    out += '\n';
}

// The record type from "Sn"; only the types with an address are known.
int record_type(int line, std::string_view text) {
    if (text.size() < 2 || (text[0] != 'S' && text[0] != 's')) throw FormatError(line, "a record starts with 'S'");
    const int type = text[1] - '0';
    if (type < 0 || type > 9 || address_bytes[type] == 0)
        throw FormatError(line, "unknown record type S" + std::string(1, text[1]));
    return type;
}

// The count byte must cover the address and the checksum and match the bytes given.
void check_length(int line, const std::vector<std::uint8_t>& bytes, std::size_t width) {
    if (bytes.empty() || bytes[0] < width + 1 || bytes.size() != bytes[0] + 1u)
        throw FormatError(line, "bad length: the record says " + std::to_string(bytes.empty() ? 0 : bytes[0]) +
                                    " bytes and holds " + std::to_string(bytes.empty() ? 0 : bytes.size() - 1));
}

void check_checksum(int line, const std::vector<std::uint8_t>& bytes) {
    expect_checksum(bytes.back(), checksum_of(bytes, bytes.size() - 1), line);
}

// The address field, high byte first, after the count byte.
std::size_t record_address(const std::vector<std::uint8_t>& bytes, std::size_t width) {
    std::size_t address = 0;
    for (std::size_t i = 1; i <= width; ++i) address = address * 256 + bytes[i];
    return address;
}

// What the records so far add up to while the lines are taken one by one.
class SrecordReader {
public:
    explicit SrecordReader(std::size_t capacity) : image_(capacity) {}

    void take(int line, std::string_view text) {
        if (ended_) throw FormatError(line, "text after the end record");
        const int type = record_type(line, text);
        const std::vector<std::uint8_t> bytes = record_bytes(text.substr(2), line);
        const auto width = static_cast<std::size_t>(address_bytes[type]);
        check_length(line, bytes, width);
        check_checksum(line, bytes);
        const std::size_t address = record_address(bytes, width);
        if (type >= 1 && type <= 3) {
            image_.put(address, bytes.data() + 1 + width, bytes.size() - 2 - width, line);
            ++data_records_;
            counted_ = false;
        } else if (type == 5 || type == 6) {
            check_count(line, address);
            counted_ = true;
        } else if (type >= 7) {
            ended_ = true;
        }
    }

    // Some tools end a file with the count and no end record: a count after the last data
    // record that matches them shows the file whole as well.
    DecodedImage finish(bool allow_unterminated) {
        const bool unterminated = !ended_ && !counted_;
        if (unterminated && !allow_unterminated)
            throw FormatError(0,
                              "no end record (S7, S8 or S9) and no count (S5, S6) of all the data records: the file "
                              "may be cut short");
        DecodedImage image = image_.finish();
        image.unterminated = unterminated;
        return image;
    }

private:
    // S5 and S6 count the data records before them.
    void check_count(int line, std::size_t count) const {
        if (count != data_records_)
            throw FormatError(line, "the count says " + std::to_string(count) + " data records, " +
                                        std::to_string(data_records_) + " came before it");
    }

    ImageFiller image_;
    std::size_t data_records_ = 0;
    bool counted_ = false;  // a count came after the last data record
    bool ended_ = false;
};

}  // namespace

DecodedImage decode_srecord(std::string_view content, std::size_t capacity, bool allow_unterminated) {
    SrecordReader reader(capacity);
    for_each_record_line(content, [&reader](int line, std::string_view text) {
        reader.take(line, text);
        return true;
    });
    return reader.finish(allow_unterminated);
}

std::string encode_srecord(std::string_view bytes, std::size_t base_address) {
    std::string out;
    append_record(out, 0, 0, {});
    std::size_t records = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += bytes_per_record, ++records) {
        const std::size_t address = base_address + offset;
        append_record(out, address + bytes_per_record > 0x10000 ? 2 : 1, static_cast<std::uint32_t>(address),
                      bytes.substr(offset, bytes_per_record));
    }
    if (records <= 0xFFFF) append_record(out, 5, static_cast<std::uint32_t>(records), {});
    append_record(out, 9, 0, {});
    return out;
}

}  // namespace cobaltine::formats
