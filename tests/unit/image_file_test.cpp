// The command line's image file as it is read: a BIN made of nothing but Intel HEX or
// S-record lines is refused with the --format to give; every other BIN is raw bytes.
#include <gtest/gtest.h>

#include <string>

#include "cli/image_file.hpp"
#include "formats/image_format.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::cli {
namespace {

using formats::ImageFormat;

constexpr std::size_t device_size = 256;

TEST(ImageFile, ABinOfRecordLinesIsRefusedNamingTheFormat) {
    struct Case {
        const char* what;
        std::string content;
        ImageFormat format;
    };
    const Case cases[] = {
        {"intel_hex", ":020005001122C6\n:00000001FF\n", ImageFormat::ihex},
        {"lower_case_digits", ":020005001122c6\n:00000001ff\n", ImageFormat::ihex},
        {"srecord_crlf_without_end_record", "S00600004844521B\r\nS1050000AABB95\r\nS5030001FB\r\n\r\n",
         ImageFormat::srec},
        // Larger than the device, as a text image of the whole device always is.
        {"whole_device", formats::encode_image(ImageFormat::ihex, std::string(device_size, 'Z')), ImageFormat::ihex},
    };
    const TempDir dir("cobaltine-image-file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.what) + ".bin");
        dir.write(std::string(c.what) + ".bin", c.content);
        const std::string name(formats::format_name(c.format));
        try {
            load_image(path, ImageFormat::bin, device_size);
            ADD_FAILURE() << "taken as raw bytes";
        } catch (const FileProblem& e) {
            EXPECT_EQ(std::string(e.what()),
                      path + ": the file holds only " + name + " record lines, not raw bytes: give --format " + name);
        }
        EXPECT_NO_THROW(load_image(path, c.format, device_size));  // as the hint says
    }
}

// --format bin is the user's word that the characters themselves are the image.
TEST(ImageFile, ABinOfRecordLinesIsTakenAsBytesWhenTheFormatIsGiven) {
    const std::string content = ":020005001122C6\n:00000001FF\n";
    const TempDir dir("cobaltine-image-file");
    dir.write("records.bin", content);
    EXPECT_EQ(load_image(dir.file("records.bin"), ImageFormat::bin, device_size, FormatChoice::given),
              content + std::string(device_size - content.size(), '\xFF'));
    // Given or not, a BIN larger than the device is refused.
    dir.write("large.bin", formats::encode_image(ImageFormat::ihex, std::string(device_size, 'Z')));
    EXPECT_THROW(load_image(dir.file("large.bin"), ImageFormat::bin, device_size, FormatChoice::given), FileProblem);
}

TEST(ImageFile, EveryOtherBinIsRawBytes) {
    const std::string cases[] = {
        std::string("\x00\xFF:\x01", 4),
        "",
        "\r\n\n",                          // blank lines alone
        ":hello\n",                        // no hex digits after the colon
        ":\nS\n",                          // starts with nothing after them
        "S1050000AABB95\n:00000001FF\n",   // records of two formats
        "S1050000AABB95\n\x01\x02\x03\n",  // a record line, then bytes
        "SA050000AABB95\n",                // no type digit
    };
    const TempDir dir("cobaltine-image-file");
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        dir.write("image.bin", content);
        try {
            EXPECT_EQ(load_image(dir.file("image.bin"), ImageFormat::bin, device_size),
                      content + std::string(device_size - content.size(), '\xFF'));
        } catch (const FileProblem& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Not a text image, so too large for the device.
    dir.write("image.bin", std::string(device_size + 1, 'x'));
    try {
        load_image(dir.file("image.bin"), ImageFormat::bin, device_size);
        ADD_FAILURE() << "no error";
    } catch (const FileProblem& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("image.bin") + ": the file holds 257 bytes, the device only 256");
    }
}

}  // namespace
}  // namespace cobaltine::cli
