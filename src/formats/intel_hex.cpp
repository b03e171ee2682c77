#include "formats/intel_hex.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "formats/format_error.hpp"
#include "formats/record_text.hpp"

namespace cobaltine::formats {

namespace {

constexpr std::size_t bytes_per_record = 16;
constexpr std::size_t frame_bytes = 5;  // length, address (2), type, checksum

enum RecordType : std::uint8_t {
    data_record = 0x00,
    end_record = 0x01,
    segment_record = 0x02,
    start_segment_record = 0x03,
    linear_record = 0x04,
    start_linear_record = 0x05,
};

std::uint8_t checksum_of(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    const unsigned sum = std::accumulate(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), 0u);
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

void expect_length(std::size_t length, std::size_t wanted, std::string_view what, int line) {
    if (length != wanted)
        throw FormatError(line, "bad length " + std::to_string(length) + " for " + std::string(what) + " record (" +
                                    std::to_string(wanted) + " wanted)");
}

void append_record(std::string& out, std::uint8_t type, std::uint16_t address, std::string_view data) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address & 0xFF), type};
    for (char c : data) bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(checksum_of(bytes, bytes.size()));
    out += ':';
    for (std::uint8_t b : bytes) append_hex(out, b, 2);
    out += '\n';
}

}  // namespace

DecodedImage decode_intel_hex(std::string_view content, std::size_t capacity) {
    ImageFiller image(capacity);
    std::size_t base = 0;
    bool ended = false;
    for_each_record_line(content, [&](int line, std::string_view text) {
        if (ended) throw FormatError(line, "text after the end record");
        if (text.front() != ':') throw FormatError(line, "a record starts with ':'");
        const std::vector<std::uint8_t> bytes = record_bytes(text.substr(1), line);
        if (bytes.size() < frame_bytes) throw FormatError(line, "record too short");
        const std::size_t length = bytes[0];
        if (bytes.size() != length + frame_bytes)
            throw FormatError(line, "bad length: the record says " + std::to_string(length) + " data bytes and holds " +
                                        std::to_string(bytes.size() - frame_bytes));
        expect_checksum(bytes.back(), checksum_of(bytes, bytes.size() - 1), line);
        const std::size_t address = bytes[1] * 256u + bytes[2];
        const std::uint8_t* data = bytes.data() + 4;
        const std::size_t value = length == 2 ? data[0] * 256u + data[1] : 0;
        switch (bytes[3]) {
        case data_record: image.put(base + address, data, length, line); break;
        case end_record:
            expect_length(length, 0, "an end", line);
            ended = true;
            break;
        case segment_record:
            expect_length(length, 2, "a segment address", line);
            base = value << 4;
            break;
        case linear_record:
            expect_length(length, 2, "a linear address", line);
            base = value << 16;
            break;
        case start_segment_record:
        case start_linear_record: expect_length(length, 4, "a start address", line); break;
        default: {
            std::string message = "unknown record type ";
            append_hex(message, bytes[3], 2);
            throw FormatError(line, message + "h");
        }
        }
        return true;
    });
    if (!ended) throw FormatError(0, "no end record (01): the file may be cut short");
    return image.finish();
}

std::string encode_intel_hex(std::string_view bytes, std::size_t base_address) {
    std::string out;
    std::size_t page_given = 0;  // the 64 KB page of the last linear address record; 0 before any
    for (std::size_t offset = 0; offset < bytes.size();) {
        const std::size_t address = base_address + offset;
        if (address >> 16 != page_given) {
            const auto page = static_cast<std::uint16_t>(address >> 16);
            const char value[2] = {static_cast<char>(page >> 8), static_cast<char>(page & 0xFF)};
            append_record(out, linear_record, 0, std::string_view(value, 2));
            page_given = page;
        }
        // A record never crosses a 64 KB page: its address has 16 bits.
        const std::size_t count = std::min(bytes_per_record, 0x10000 - (address & 0xFFFF));
        append_record(out, data_record, static_cast<std::uint16_t>(address & 0xFFFF), bytes.substr(offset, count));
        offset += count;
    }
    append_record(out, end_record, 0, {});
    return out;
}

}  // namespace cobaltine::formats
