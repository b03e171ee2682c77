// Device display: the device's bytes as a hex dump on a screen of its own, each "R" sent
// ahead of its address's layout steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/device_rig.hpp"
#include "support/log_line.hpp"

namespace cobaltine::testing {
namespace {

using namespace std::literals;

std::vector<std::string> selects_and_markers(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (!l.starts_with("52 ")) out.push_back(l);
    return out;
}

struct DisplayCase {
    const char* name;
    DeviceSetup setup;
    std::string_view keys;  // typed ahead: one is read per address while the dump runs
    std::vector<std::pair<int, std::string>> rows;
    std::size_t reads;
    std::vector<std::string> other_lines;  // the log without its "R" lines
};

TEST(DeviceDisplay, ShowsTheDeviceAsAHexDump) {
    const std::string letters = "ABCDEFGHIJKLMNOP";
    const DisplayCase cases[] = {
        {"24C00",
         {.type = DeviceType::c24c00, .chip = letters},
         ""sv,
         {{1, "Display"}, {2, "0000 - 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50   ABCDEFGHIJKLMNOP"}, {3, ""}},
         16,
         {sent('N').answer('N'), block_select(0x000).no_answer()}},
        {"odd bytes",
         {.type = DeviceType::c24c00, .chip = "\x1A\x00\xFF\x20\x7E\x7F\x80\x1F\x0A"s},
         ""sv,
         {{2, "0000 - 1A 00 FF 20 7E 7F 80 1F  0A FF FF FF FF FF FF FF   ... ~..........."}},
         16,
         {sent('N').answer('N'), block_select(0x000).no_answer()}},
        {"ESC in the first line",
         {.type = DeviceType::c24c02, .chip = letters},
         "ab\x1b"sv,
         {{1, "Display"}, {2, "0000 - 41 42 43"}},
         3,
         {sent('N').answer('N'), block_select(0x000).no_answer()}},
        {"ESC at a full line: no text column",
         {.type = DeviceType::c24c02, .chip = letters + letters},
         "abcdefghijklmno\x1b"sv,
         {{2, "0000 - 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50"}, {3, ""}},
         16,
         {sent('N').answer('N'), block_select(0x000).no_answer()}},
        {"24C04 selects block 1 with no FFh",
         {.type = DeviceType::c24c04},
         ""sv,
         {{23, "01F0 - FF FF FF FF FF FF FF FF  FF FF FF FF FF FF FF FF   ................"}},
         512,
         {sent('N').answer('N'), block_select(0x000).no_answer(), block_select(0x100).no_answer()}},
        {"24C32: one select only",
         {.type = DeviceType::c24c32},
         ""sv,
         {{23, "0FF0 - FF FF FF FF FF FF FF FF  FF FF FF FF FF FF FF FF   ................"}},
         4096,
         {sent('N').answer('N'), block_select(0x000).no_answer()}},
        {"no answers",
         {.type = DeviceType::c24c00, .box_options = DeviceRig::drop_after_run_commands(1), .chip = letters},
         ""sv,
         {{2, "0000 - -- -- -- -- -- -- -- --  -- -- -- -- -- -- -- --   ................"}},
         16,
         {sent('N').answer('N'), block_select(0x000).no_answer()}},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig dev(c.setup);
        dev.run("D", c.keys);

        for (const auto& [r, text] : c.rows) EXPECT_EQ(dev.row(r), text) << "row " << r;
        const std::vector<std::string> log = dev.run_log();
        EXPECT_EQ(static_cast<std::size_t>(
                      std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("52 "); })),
                  c.reads);
        EXPECT_EQ(selects_and_markers(log), c.other_lines);
        EXPECT_EQ(dev.rig.terminal.keys_left(), 0u);
        EXPECT_TRUE(dev.rig.tones.tones.empty());
    }
}

TEST(DeviceDisplay, TheBlockSelectGoesOutAheadOfTheReadOfItsFirstAddress) {
    DeviceRig dev({.type = DeviceType::c24c04});
    dev.run("D");
    const std::vector<std::string> log = dev.run_log();
    const auto select = std::find(log.begin(), log.end(), block_select(0x100).no_answer());
    ASSERT_NE(select, log.end());
    EXPECT_EQ(*(select - 1), read_at(DeviceType::c24c04, 0xFF).answer(0xFF));
    EXPECT_EQ(*(select + 1), read_at(DeviceType::c24c04, 0x100).answer(0xFF));
}

}  // namespace
}  // namespace cobaltine::testing
