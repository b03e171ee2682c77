// The image file readers and the choice of format, on any text: a file either reads as an
// image of exactly the device's size or is refused with a FormatError on one of its lines;
// what reads back through our writer is the same image; a file that reads as Intel HEX or
// S-record is told as one by its content; the name's case does not change the format; and
// the command line's load of the file by its name reads what the name's format reads, except
// a BIN of nothing but record lines, which it refuses.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/image_file.hpp"
#include "formats/format_error.hpp"
#include "formats/image_format.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace cobaltine::formats;

// The devices' sizes, from the 24C00 to the 24CM02.
constexpr std::array<std::size_t, 13> capacities{16,   128,   256,   512,   1024,   2048,  4096,
                                                 8192, 16384, 32768, 65536, 131072, 262144};

int lines_of(std::string_view content) {
    return static_cast<int>(std::count(content.begin(), content.end(), '\n')) + 1;
}

// Our writer's file of the bytes reads back as them, FFh after them up to the capacity.
void check_written_image_reads_back(ImageFormat format, std::string_view bytes, std::size_t capacity) {
    const std::string text = encode_image(format, bytes);
    const DecodedImage again = decode_image(format, text, capacity);
    std::string image(bytes);
    image.resize(capacity, gap_byte);
    FUZZ_CHECK(again.bytes == image);
    FUZZ_CHECK(bytes.empty() ? !again.highest_address : again.highest_address == bytes.size() - 1);
    if (format != ImageFormat::bin && !bytes.empty()) FUZZ_CHECK(records_format(text) == format);
}

void check_read(ImageFormat format, std::string_view content, std::size_t capacity) {
    DecodedImage image;
    try {
        image = decode_image(format, content, capacity);
    } catch (const FormatError& refusal) {
        FUZZ_CHECK(refusal.line() >= 0 && refusal.line() <= lines_of(content));
        FUZZ_CHECK(std::string_view(refusal.what()).size() > 0);
        return;
    }
    FUZZ_CHECK(image.bytes.size() == capacity);
    FUZZ_CHECK(!image.highest_address || *image.highest_address < capacity);
    const std::size_t given = image.highest_address ? *image.highest_address + 1 : 0;
    if (format == ImageFormat::bin) {
        FUZZ_CHECK(given == content.size() && image.bytes.compare(0, given, content) == 0);
    } else if (given > 0) {
        FUZZ_CHECK(records_format(content) == format);  // it is told by its content too
    }
    FUZZ_CHECK(std::all_of(image.bytes.begin() + static_cast<std::ptrdiff_t>(given), image.bytes.end(),
                           [](char c) { return c == gap_byte; }));
    check_written_image_reads_back(format, std::string_view(image.bytes).substr(0, given), capacity);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void check_names(std::string_view name) {
    FUZZ_CHECK(format_for_name(name) == format_for_name(upper(name)));
    FUZZ_CHECK(format_named(name) == format_named(upper(name)));
    for (const ImageFormat format : {ImageFormat::bin, ImageFormat::ihex, ImageFormat::srec})
        FUZZ_CHECK(format_named(format_name(format)) == format);
    // Blank lines are no records: they change nothing in what the content is told as.
    FUZZ_CHECK(records_format(name) == records_format(std::string(name) + "\n \r\n"));
}

bool decodes(ImageFormat format, std::string_view content, std::size_t capacity) {
    try {
        decode_image(format, content, capacity);
        return true;
    } catch (const FormatError&) {
        return false;
    }
}

// A folder of the process's own for the files the command line loads.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/cobaltine-fuzz-image-XXXXXX";
        FUZZ_CHECK(::mkdtemp(name) != nullptr);
        path_ = name;
    }
    ~Folder() { ::rmdir(path_.c_str()); }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

void check_load(std::string_view content, std::size_t capacity, std::uint8_t pick) {
    static const Folder folder;
    constexpr std::array<std::string_view, 8> names{"image.bin", "image.hex", "IMAGE.HEX", "image.srec",
                                                    "image.s19", "image.mot", "image.txt", "image"};
    const std::string path = folder.file(names[pick % names.size()]);
    FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr && std::fwrite(content.data(), 1, content.size(), file) == content.size());
    std::fclose(file);
    const ImageFormat format = format_for_name(path);
    const bool readable = decodes(format, content, capacity);
    for (const auto choice : {cobaltine::cli::FormatChoice::by_name, cobaltine::cli::FormatChoice::given}) {
        std::string image;
        try {
            image = cobaltine::cli::load_image(path, format, capacity, choice);
        } catch (const cobaltine::cli::FileProblem& problem) {
            const std::string_view message = problem.what();
            FUZZ_CHECK(message.starts_with(path + ": "));
            const bool told_text = message.find(": give --format ") != std::string_view::npos;
            FUZZ_CHECK(!readable || (told_text && choice == cobaltine::cli::FormatChoice::by_name));
            continue;
        }
        FUZZ_CHECK(readable && image == decode_image(format, content, capacity).bytes);
        if (choice == cobaltine::cli::FormatChoice::by_name && format == ImageFormat::bin)
            FUZZ_CHECK(!records_format(content));
    }
    ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: the format and the device; the second: where the bytes lie for the
    // writer, in KB (so that its records past 64 KB are written too); the rest: the file.
    const auto format = static_cast<ImageFormat>(data[0] % 3);
    const std::size_t capacity = capacities[(data[0] / 3) % capacities.size()];
    const std::string_view content(reinterpret_cast<const char*>(data + 2), size - 2);
    check_read(format, content, capacity);
    std::string placed(std::min<std::size_t>(data[1] * std::size_t{1024}, capacity), gap_byte);
    placed += content.substr(0, capacity - placed.size());
    check_written_image_reads_back(format, placed, capacity);
    check_names(content);
    check_load(content, capacity, data[1]);
    return 0;
}
