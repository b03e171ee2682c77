// The serial number's text on the command line, its bytes in each format, and the state file
// that keeps the next one across runs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cli/serial_number.hpp"
#include "services/failure.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::cli {
namespace {

TEST(SerialField, TheTextGivesPlaceLengthStartStepAndFormat) {
    struct Case {
        const char* text;
        SerialField field;
    };
    const Case cases[] = {
        {"0x10:4", {0x10, 4, 0, 1, SerialFormat::le}},
        {"16:4:1000", {16, 4, 1000, 1, SerialFormat::le}},
        {"0x10:4:1000:1:le", {16, 4, 1000, 1, SerialFormat::le}},
        {"0:6:0x001122334455:2:be", {0, 6, 0x001122334455, 2, SerialFormat::be}},
        {"8:3:7:bcd", {8, 3, 7, 1, SerialFormat::bcd}},
        {"8:8:dec", {8, 8, 0, 1, SerialFormat::dec}},
        {"0x7F0:4:0xFFF0:16:hex", {0x7F0, 4, 0xFFF0, 16, SerialFormat::hex}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_serial_field(c.text), c.field) << c.text;
    for (const char* bad :
         {"", "16", "le", "16:le", "x:4", "16:0", "16:65", "16:4:1:0", "16:4:1:2:3", "16:4:-1", "16:4:12:oct", "16:4:"})
        EXPECT_THROW(parse_serial_field(bad), Failure) << bad;
}

TEST(SerialField, EachFormatWritesItsBytesAndRefusesANumberThatDoesNotFit) {
    struct Case {
        SerialFormat format;
        std::uint32_t length;
        std::uint64_t number;
        std::optional<std::string> bytes;
    };
    using std::string_literals::operator""s;
    const Case cases[] = {
        {SerialFormat::le, 4, 1000, "\xE8\x03\x00\x00"s},
        {SerialFormat::be, 4, 1000, "\x00\x00\x03\xE8"s},
        {SerialFormat::le, 2, 0xFFFF, "\xFF\xFF"s},
        {SerialFormat::le, 2, 0x10000, std::nullopt},
        {SerialFormat::be, 10, 0x0102030405060708, "\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08"s},
        {SerialFormat::bcd, 3, 12345, "\x01\x23\x45"s},
        {SerialFormat::bcd, 2, 9999, "\x99\x99"s},
        {SerialFormat::bcd, 2, 10000, std::nullopt},
        {SerialFormat::dec, 6, 1002, "001002"s},
        {SerialFormat::dec, 3, 1000, std::nullopt},
        {SerialFormat::hex, 4, 0xBEEF, "BEEF"s},
        {SerialFormat::hex, 6, 0xABC, "000ABC"s},
        {SerialFormat::hex, 2, 0x100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " in " + std::to_string(c.length));
        EXPECT_EQ(serial_bytes({0, c.length, 0, 1, c.format}, c.number), c.bytes);
    }
}

TEST(SerialCounter, EachNumberIsTakenOnceAndTheFileGoesOnFromTheNext) {
    const TempDir dir("cobaltine-serial");
    const std::string file = dir.file("next.serial");
    const SerialField field{0x10, 1, 250, 2, SerialFormat::le};
    {
        SerialCounter counter(field, file);
        EXPECT_TRUE(counter.fits_ahead(2));  // 250, 252, 254
        EXPECT_FALSE(counter.fits_ahead(3));
        EXPECT_EQ(counter.take(), 250U);
        EXPECT_EQ(dir.read("next.serial"), "252\n");
        // The file is in use while a run holds it.
        EXPECT_THROW(SerialCounter(field, file), Failure);
    }
    SerialCounter again(field, file);  // START is not taken again: the file goes on
    EXPECT_EQ(again.take(), 252U);
    EXPECT_EQ(again.take(), 254U);
    // 256 does not fit in a byte: nothing is taken and the file still names it.
    EXPECT_THROW(again.take(), Failure);
    EXPECT_EQ(dir.read("next.serial"), "256\n");
    EXPECT_FALSE(dir.exists("next.serial.new"));

    dir.write("bad.serial", "twelve\n");
    EXPECT_THROW(SerialCounter(field, dir.file("bad.serial")), Failure);
}

}  // namespace
}  // namespace cobaltine::cli
