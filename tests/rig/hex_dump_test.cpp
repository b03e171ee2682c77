// The buffer dump of menu option 4: the exact lines, the pauses between them, ESC, and the
// scrolling of a long dump; and the cell of a byte that never came, for the device dump.
#include <gtest/gtest.h>

#include "app/device_types.hpp"
#include "buffer/hex_dump.hpp"
#include "services/text.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

std::string byte_run(int first, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(first + i);
    return s;
}

constexpr Duration buffer_pause = buffer_dump_pause_passes * pause_pass_time;

// Runs option 4 with keys for the dump's key checks, then the final key.
void dump(Rig& rig, std::string_view keys_during_dump = "") {
    rig.type_line("4");
    rig.type(keys_during_dump);
    rig.terminal.push_key_on_wait("k");
    EXPECT_TRUE(rig.menu_pass());
    EXPECT_EQ(rig.terminal.keys_left(), 0u);  // the final wait took the last key
}

TEST(BufferDump, ExampleLineOf24C00WithoutAnyPause) {
    Rig rig;
    select_type(rig, DeviceType::c24c00);
    rig.set_buffer(byte_run(0x41, 16));
    const double started = rig.seconds();
    dump(rig);
    EXPECT_EQ(rig.row(1), "Display memory buffer");
    EXPECT_EQ(rig.row(2), "0000 - 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50   ABCDEFGHIJKLMNOP");
    EXPECT_EQ(rig.console.screen().row_codes(2).find_last_not_of(' ') + 1, 74u);
    EXPECT_EQ(rig.row(3), "");
    EXPECT_EQ(rig.console.screen().cursor_row(), 3);
    EXPECT_EQ(rig.seconds(), started);
}

TEST(BufferDump, TextColumnAndCellsOfEveryKindOfByte) {
    Rig rig;
    select_type(rig, DeviceType::c24c00);
    rig.set_buffer(bytes({0x20, 0x7E, 0x1F, 0x7F, 0x80, 0xFF, 0x00, 0x0A, 0x0D, 0x1A, 0x09, 0x07}));  // 4 short
    dump(rig);
    EXPECT_EQ(rig.row(2), "0000 - 20 7E 1F 7F 80 FF 00 0A  0D 1A 09 07 00 00 00 00    ~..............");
}

TEST(BufferDump, Full24C02WithItsLabelsAndPauses) {
    Rig rig;
    rig.set_buffer(byte_run(0, 256));
    const auto started = rig.clock.now();
    dump(rig);
    EXPECT_EQ(rig.row(1), "Display memory buffer");
    EXPECT_EQ(rig.row(2), "0000 - 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F   ................");
    EXPECT_EQ(rig.row(4), "0020 - 20 21 22 23 24 25 26 27  28 29 2A 2B 2C 2D 2E 2F    !\"#$%&'()*+,-./");
    EXPECT_EQ(rig.row(9), "0070 - 70 71 72 73 74 75 76 77  78 79 7A 7B 7C 7D 7E 7F   pqrstuvwxyz{|}~.");
    EXPECT_EQ(rig.row(17), "00F0 - F0 F1 F2 F3 F4 F5 F6 F7  F8 F9 FA FB FC FD FE FF   ................");
    for (int line = 0; line < 16; ++line) EXPECT_EQ(rig.row(2 + line).substr(0, 7), hex4(line * 16) + " - ");
    EXPECT_EQ(rig.row(18), "");
    EXPECT_EQ(rig.clock.now() - started, 15 * buffer_pause);
}

TEST(BufferDump, Long24C256DumpScrollsAndKeepsTheLast23Lines) {
    Rig rig;
    select_type(rig, DeviceType::c24c256);
    rig.set_buffer(std::string(32768, '\xFF'));
    const auto started = rig.clock.now();
    dump(rig);
    for (int r = 1; r <= 23; ++r)
        EXPECT_EQ(rig.row(r), hex4(0x7E90 + (r - 1) * 16) +
                                  " - FF FF FF FF FF FF FF FF  FF FF FF FF FF FF FF FF   ................");
    EXPECT_EQ(rig.row(24), "");
    EXPECT_EQ(rig.clock.now() - started, 2047 * buffer_pause);
    EXPECT_LT(2047 * buffer_pause, std::chrono::seconds(30));
}

struct EscapeCase {
    DeviceType type;
    int bytes_before_escape;  // keys other than ESC, one per byte, before it
    const char* row2;
    int cursor_row;
    int cursor_column;
};

TEST(BufferDump, EscapeStopsAfterTheByteInHand) {
    const EscapeCase cases[] = {
        // ESC at the sixth byte of the first line: no text column, cursor after the cell.
        {DeviceType::c24c02, 5, "0000 - 00 01 02 03 04 05", 2, 26},
        // A full line of a longer device: still no text column and no line end.
        {DeviceType::c24c02, 15, "0000 - 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F", 2, 57},
        // At EndAddress the line is complete anyway.
        {DeviceType::c24c00, 15, "0000 - 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F   ................", 3, 1},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.row2);
        Rig rig;
        select_type(rig, c.type);
        rig.set_buffer(byte_run(0, 16));
        dump(rig, std::string(static_cast<std::size_t>(c.bytes_before_escape), 'x') + "\x1b");
        EXPECT_EQ(rig.row(1), "Display memory buffer");
        EXPECT_EQ(rig.row(2), c.row2);
        EXPECT_EQ(rig.row(3), "");
        EXPECT_EQ(rig.console.screen().cursor_row(), c.cursor_row);
        EXPECT_EQ(rig.console.screen().cursor_column(), c.cursor_column);
    }
}

TEST(HexDumpLayout, ByteThatNeverCameShowsDashes) {
    Rig rig;
    rig.console.clear();
    HexDumpLayout layout(rig.session, 15, device_dump_pause_passes);
    layout.start();
    for (int address = 0; address <= 15; ++address) {
        layout.before_cell(address);
        layout.cell(address % 4 == 1 ? -1 : 0x41 + address);
        layout.after_cell(address);
    }
    EXPECT_EQ(rig.row(1), "0000 - 41 -- 43 44 45 -- 47 48  49 -- 4B 4C 4D -- 4F 50   A.CDE.GHI.KLM.OP");
}

}  // namespace
}  // namespace cobaltine::testing
