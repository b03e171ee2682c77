// The menu's Load and Save with Intel HEX and S-record names: the same format code as the
// command line; every other name stays BIN.
#include <gtest/gtest.h>

#include "app/device_types.hpp"
#include "formats/image_format.hpp"
#include "support/patterns.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

void run_with_name(Rig& rig, std::string_view choice, std::string_view name) {
    rig.type_line(choice);
    rig.type_line(name);
    rig.type(" ");
    EXPECT_TRUE(rig.menu_pass());
    EXPECT_EQ(rig.terminal.keys_left(), 0u);
}

std::string last_text_row(const Rig& rig) {
    for (int r = 25; r >= 1; --r)
        if (!rig.row(r).empty()) return rig.row(r);
    return {};
}

TEST(LoadSaveFormats, SaveThenLoadInEachFormat) {
    const std::string data = byte_pattern(256, 5, 1);
    for (const auto& [name, format] :
         {std::pair{"IMAGE.HEX", formats::ImageFormat::ihex}, std::pair{"image.ihx", formats::ImageFormat::ihex},
          std::pair{"image.s19", formats::ImageFormat::srec}, std::pair{"image.mot", formats::ImageFormat::srec},
          std::pair{"image.srec", formats::ImageFormat::srec}, std::pair{"image.s28", formats::ImageFormat::srec},
          std::pair{"IMAGE.IHEX", formats::ImageFormat::ihex}}) {
        SCOPED_TRACE(name);
        Rig rig;
        select_type(rig, DeviceType::c24c02);
        rig.set_buffer(data);
        run_with_name(rig, "3", name);
        EXPECT_EQ(rig.read_file(name), formats::encode_image(format, data));
        rig.set_buffer("");
        run_with_name(rig, "2", name);
        EXPECT_EQ(rig.buffer(), data);
        EXPECT_EQ(last_text_row(rig), "End address: FFh");
    }
}

// A file with a gap fills it with FFh and shows the highest address it gave; a refused file
// is told in place and leaves the buffer as it was.
TEST(LoadSaveFormats, GapsAreFFAndABadLineIsToldInPlace) {
    Rig rig;
    select_type(rig, DeviceType::c24c00);
    rig.write_file("gap.hex", ":0300050002337A49\n:00000001FF\n");
    run_with_name(rig, "2", "gap.hex");
    EXPECT_EQ(rig.buffer(), std::string("\xFF\xFF\xFF\xFF\xFF\x02\x33\x7A", 8) + std::string(8, '\xFF'));
    EXPECT_EQ(last_text_row(rig), "End address: 7h");

    rig.write_file("bad.s19", "S1050000AABB95\nS1050010AABB85\nS9030000FC\n");
    run_with_name(rig, "2", "bad.s19");
    EXPECT_EQ(last_text_row(rig), "line 2: record at 0010h to 0011h lies past the device's end (000Fh)");
    EXPECT_EQ(rig.buffer().substr(5, 3), std::string("\x02\x33\x7A"));

    // Any other name is still a raw binary file.
    rig.write_file("raw.txt", ":00000001FF\n");
    run_with_name(rig, "2", "raw.txt");
    EXPECT_EQ(rig.buffer(), ":00000001FF\n");
}

}  // namespace
}  // namespace cobaltine::testing
