#include "cli/image_range.hpp"

#include <algorithm>
#include <cstddef>

#include "cli/hex_text.hpp"
#include "cli/image_file.hpp"

namespace cobaltine::cli {

namespace {

// The runs of addresses given, in order.
std::vector<AddressRange> given_runs(const std::vector<bool>& given, const AddressRange& range) {
    std::vector<AddressRange> runs;
    for (int address = range.first; address <= range.last; ++address) {
        if (!given[static_cast<std::size_t>(address)]) continue;
        if (!runs.empty() && runs.back().last == address - 1) runs.back().last = address;
        else runs.push_back({address, address});
    }
    return runs;
}

std::string range_text(const AddressRange& range) {
    return address_text(range.first) + " to " + address_text(range.last);
}

}  // namespace

PlacedImage place_image(const std::string& path, const formats::DecodedImage& file, formats::ImageFormat format,
                        const AddressRange& range, bool keep_rest) {
    const std::size_t size = file.bytes.size();
    PlacedImage placed{std::string(size, formats::gap_byte), {}, 0};
    std::vector<bool> given(size, false);
    if (format == formats::ImageFormat::bin) {
        const std::size_t count = file.highest_address ? *file.highest_address + 1 : 0;
        if (count > static_cast<std::size_t>(range.size()))
            throw FileProblem(path + ": the file holds " + std::to_string(count) + " bytes, the range " +
                              range_text(range) + " only " + std::to_string(range.size()));
        placed.bytes.replace(static_cast<std::size_t>(range.first), count, file.bytes, 0, count);
        std::fill_n(given.begin() + range.first, count, true);
    } else {
        for (std::size_t address = 0; address < size; ++address) {
            const bool inside = static_cast<int>(address) >= range.first && static_cast<int>(address) <= range.last;
            if (!file.given[address]) continue;
            if (!inside)
                throw FileProblem(path + ": the file gives a byte at " + address_text(static_cast<int>(address)) +
                                  ", outside the range " + range_text(range));
            placed.bytes[address] = file.bytes[address];
            given[address] = true;
        }
    }
    if (keep_rest) {
        placed.spans = given_runs(given, range);
        return placed;
    }
    placed.spans = {range};
    for (int address = range.first; address <= range.last; ++address)
        if (!given[static_cast<std::size_t>(address)]) ++placed.filled;
    return placed;
}

std::string fill_notice(const std::string& path, const PlacedImage& image) {
    if (image.filled == 0) return {};
    return std::to_string(image.filled) + (image.filled == 1 ? " byte" : " bytes") + " of the range " +
           (image.filled == 1 ? "is" : "are") + " not in " + path + " and become" + (image.filled == 1 ? "s" : "") +
           " FFh (--keep-rest leaves them as they are)";
}

}  // namespace cobaltine::cli
