// The image file formats: names, round trips, known records and the malformed-input table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "formats/format_error.hpp"
#include "formats/image_format.hpp"
#include "formats/intel_hex.hpp"
#include "formats/srecord.hpp"

#include "support/patterns.hpp"

namespace cobaltine::formats {
namespace {

using cobaltine::testing::random_bytes;

TEST(ImageFormat, ChosenByExtensionInEitherCaseBinOtherwise) {
    struct Case {
        const char* name;
        ImageFormat format;
    };
    for (const Case& c :
         {Case{"a.hex", ImageFormat::ihex}, Case{"dir/A.HEX", ImageFormat::ihex}, Case{"x.ihx", ImageFormat::ihex},
          Case{"x.srec", ImageFormat::srec}, Case{"x.S19", ImageFormat::srec}, Case{"x.mot", ImageFormat::srec},
          Case{"x.bin", ImageFormat::bin}, Case{"x.hex.bak", ImageFormat::bin}, Case{".hex", ImageFormat::bin},
          Case{"hex", ImageFormat::bin}, Case{"x.ihex", ImageFormat::ihex}, Case{"x.H86", ImageFormat::ihex},
          Case{"x.mcs", ImageFormat::ihex}, Case{"x.s28", ImageFormat::srec}, Case{"x.S37", ImageFormat::srec},
          Case{"x.sx", ImageFormat::srec}, Case{"x.exo", ImageFormat::srec}, Case{"x.s", ImageFormat::bin}})
        EXPECT_EQ(format_for_name(c.name), c.format) << c.name;
    EXPECT_EQ(format_named("IHEX"), ImageFormat::ihex);
    EXPECT_EQ(format_named("srec"), ImageFormat::srec);
    EXPECT_EQ(format_named("bin"), ImageFormat::bin);
    for (const char* word : {"hex", "Intel"}) EXPECT_EQ(format_named(word), ImageFormat::ihex) << word;
    for (const char* word : {"s19", "MOT"}) EXPECT_EQ(format_named(word), ImageFormat::srec) << word;
    EXPECT_EQ(format_named("elf"), std::nullopt);
}

// Every size of the type table's classes, and one past 64 KB where the extended address
// records begin.
TEST(ImageFormat, EveryFormatGivesTheImageBack) {
    for (const ImageFormat format : {ImageFormat::bin, ImageFormat::ihex, ImageFormat::srec})
        for (const std::size_t size : {16u, 128u, 256u, 2048u, 4096u, 32768u, 65552u}) {
            const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
            const DecodedImage back = decode_image(format, encode_image(format, bytes), size);
            EXPECT_EQ(back.bytes, bytes) << format_name(format) << " " << size;
            EXPECT_EQ(back.highest_address, size - 1);
        }
}

TEST(ImageFormat, KnownRecordsAreReadAndGapsAreFF) {
    // Three bytes at 0030h, then the end record; CRLF line ends and a blank line.
    const DecodedImage hex = decode_intel_hex(":0300300002337A1E\r\n\r\n:00000001FF\r\n", 64);
    EXPECT_EQ(hex.bytes.substr(0x30, 3), std::string("\x02\x33\x7A"));
    EXPECT_EQ(hex.bytes.substr(0, 0x30), std::string(0x30, '\xFF'));
    EXPECT_EQ(hex.bytes.substr(0x33), std::string(64 - 0x33, '\xFF'));
    EXPECT_EQ(hex.highest_address, 0x32u);

    const DecodedImage srec = decode_srecord(
        "S00600004844521B\nS1130000285F245F2212226A000424290008237C2A\n"
        "S5030001FB\nS9030000FC\n",
        32);
    EXPECT_EQ(srec.bytes.substr(0, 16),
              std::string("\x28\x5F\x24\x5F\x22\x12\x22\x6A\x00\x04\x24\x29\x00\x08\x23\x7C", 16));
    EXPECT_EQ(srec.bytes.substr(16), std::string(16, '\xFF'));

    // An extended linear address record of 0000 and a start address are harmless.
    EXPECT_NO_THROW(decode_intel_hex(":020000040000FA\n:0400000500000000F7\n:00000001FF\n", 16));
}

// The address records and the wider data records, against files written by hand from the
// formats' descriptions: an extended segment address (02) is a paragraph (value x 16), an
// extended linear address (04) the upper 16 bits; S2 has a 24-bit address, S3 a 32-bit one.
TEST(ImageFormat, AddressRecordsPlaceTheDataWhereTheySay) {
    struct Placed {
        std::size_t address;
        std::string bytes;
    };
    struct Case {
        const char* what;
        ImageFormat format;
        const char* content;
        std::vector<Placed> placed;
    };
    const Case cases[] = {
        {"segment_0123h", ImageFormat::ihex, ":020000020123D8\n:020005001122C6\n:00000001FF\n", {{0x1235, "\x11\x22"}}},
        {"linear_0001h", ImageFormat::ihex, ":020000040001F9\n:02001000334477\n:00000001FF\n", {{0x10010, "\x33\x44"}}},
        {"linear_after_segment",
         ImageFormat::ihex,
         ":020000020123D8\n:020005001122C6\n:020000040001F9\n:020005001122C6\n:00000001FF\n",
         {{0x1235, "\x11\x22"}, {0x10005, "\x11\x22"}}},
        {"s2_and_s8",
         ImageFormat::srec,
         "S20700123011223350\nS2050100018870\nS804000000FB\n",
         {{0x1230, "\x11\x22\x33"}, {0x10001, "\x88"}}},
        {"s3_and_s7",
         ImageFormat::srec,
         "S30800001240445566A6\nS306000100007781\nS70500000000FA\n",
         {{0x1240, "\x44\x55\x66"}, {0x10000, "\x77"}}},
    };
    constexpr std::size_t capacity = 0x20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const DecodedImage image = decode_image(c.format, c.content, capacity);
            std::size_t placed_bytes = 0;
            for (const Placed& p : c.placed) {
                EXPECT_EQ(image.bytes.substr(p.address, p.bytes.size()), p.bytes) << p.address;
                placed_bytes += p.bytes.size();
            }
            // Nothing lands anywhere else.
            EXPECT_EQ(capacity - static_cast<std::size_t>(std::count(image.bytes.begin(), image.bytes.end(), '\xFF')),
                      placed_bytes);
            EXPECT_EQ(image.highest_address, c.placed.back().address + c.placed.back().bytes.size() - 1);
        } catch (const FormatError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// A count (S5 16-bit, S6 24-bit) after the last data record shows the file whole without an
// end record, as some tools write it; a data record after the count does not.
TEST(ImageFormat, SrecordEndingInACountIsWhole) {
    for (const char* content : {"S00600004844521B\nS1050000AABB95\nS5030001FB\n", "S1050000AABB95\nS604000001FA\n",
                                "S1050000AABB95\r\nS5030001FB\r\n\r\n"}) {
        SCOPED_TRACE(content);
        try {
            const DecodedImage image = decode_srecord(content, 16);
            EXPECT_EQ(image.bytes, std::string("\xAA\xBB") + std::string(14, '\xFF'));
            EXPECT_EQ(image.highest_address, 1u);
        } catch (const FormatError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_EQ(decode_srecord("S5030000FC\n", 16).highest_address, std::nullopt);
}

TEST(ImageFormat, ShortBinIsPaddedWithFFAndLongBinRefused) {
    EXPECT_EQ(decode_image(ImageFormat::bin, "ab", 4).bytes, std::string("ab\xFF\xFF"));
    EXPECT_EQ(decode_image(ImageFormat::bin, "", 4).highest_address, std::nullopt);
    EXPECT_THROW(decode_image(ImageFormat::bin, "abcde", 4), FormatError);
}

struct Malformed {
    const char* what;
    ImageFormat format;
    const char* content;
    int line;             // the line the error names (0: the file as a whole)
    const char* message;  // a part of the error's text
};

class MalformedInput : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedInput, IsRefusedNamingTheLine) {
    const Malformed& m = GetParam();
    try {
        decode_image(m.format, m.content, 256);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.line(), m.line);
        EXPECT_NE(std::string(e.what()).find(m.message), std::string::npos) << e.what();
        if (m.line > 0) {
            EXPECT_TRUE(std::string(e.what()).starts_with("line " + std::to_string(m.line) + ": "));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedInput,
    ::testing::Values(
        Malformed{"hex_bad_checksum", ImageFormat::ihex, ":0300300002337A1F\n:00000001FF\n", 1,
                  "bad checksum 1Fh (1Eh"},
        Malformed{"hex_length_byte", ImageFormat::ihex, ":10000000AABB8B\n:00000001FF\n", 1, "bad length"},
        Malformed{"hex_end_length", ImageFormat::ihex, ":01000001AA54\n", 1, "bad length 1"},
        Malformed{"hex_odd_digits", ImageFormat::ihex, ":020000000102FB\n:0300300002337A1\n", 2, "odd number"},
        Malformed{"hex_not_hex", ImageFormat::ihex, ":02000000010GFB\n", 1, "'G' is not a hex digit"},
        Malformed{"hex_past_end", ImageFormat::ihex, ":0200FF00AABB9A\n:00000001FF\n", 1,
                  "past the device's end (00FFh)"},
        Malformed{"hex_past_end_by_page", ImageFormat::ihex, ":020000040001F9\n:01000000AA55\n:00000001FF\n", 2,
                  "past the device's end"},
        Malformed{"hex_unknown_type", ImageFormat::ihex, ":00000006FA\n:00000001FF\n", 1, "unknown record type 06h"},
        Malformed{"hex_no_colon", ImageFormat::ihex, "0300300002337A1E\n", 1, "starts with ':'"},
        Malformed{"hex_after_end", ImageFormat::ihex, ":00000001FF\n:0300300002337A1E\n", 2, "after the end"},
        Malformed{"hex_given_twice", ImageFormat::ihex, ":01001000AA45\n:01001000BB34\n:00000001FF\n", 2,
                  "0010h is given twice"},
        Malformed{"hex_no_end", ImageFormat::ihex, ":0300300002337A1E\n", 0, "no end record"},
        Malformed{"srec_bad_checksum", ImageFormat::srec, "S1050000AABB94\nS9030000FC\n", 1, "bad checksum 94h (95h"},
        Malformed{"srec_bad_length", ImageFormat::srec, "S1060000AABB95\nS9030000FC\n", 1, "bad length"},
        Malformed{"srec_odd_digits", ImageFormat::srec, "S1050000AABB9\n", 1, "odd number"},
        Malformed{"srec_past_end", ImageFormat::srec, "S10500FFAABB96\nS9030000FC\n", 1, "past the device's end"},
        Malformed{"srec_unknown_type", ImageFormat::srec, "S4030000FC\nS9030000FC\n", 1, "unknown record type S4"},
        Malformed{"srec_count", ImageFormat::srec, "S1050000AABB95\nS5030002FA\nS9030000FC\n", 2, "count says 2"},
        Malformed{"srec_no_end", ImageFormat::srec, "S1050000AABB95\n", 0, "no end record"},
        Malformed{"srec_data_after_count", ImageFormat::srec, "S1050000AABB95\nS5030001FB\nS1040010CC1F\n", 0,
                  "no end record"}),
    [](const ::testing::TestParamInfo<Malformed>& row) { return std::string(row.param.what); });

}  // namespace
}  // namespace cobaltine::formats
