// The buffer commands in the real program on a terminal: the dump of a known buffer and the
// program's own listing of a folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/e2e_harness.hpp"
#include "support/patterns.hpp"
#include "support/program_under_test.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::e2e {
namespace {

TEST(BufferEndToEnd, DumpOfAKnownBuffer) {
    TempDir dir;
    const std::string buffer = testing::byte_pattern(256);
    dir.write("_BUFFER.$$$", buffer);
    PtySession s(cobaltine_in(dir.str(), "sim:timing=fast"));
    ASSERT_TRUE(s.wait_until("the menu", at_menu));
    s.send("4\r");
    ASSERT_TRUE(s.wait_until("the whole 24C02 dump", [](const PtySession& p) {
        return p.row_text(1) == "Display memory buffer" &&
               p.row_text(2) == "0000 - 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F   ................" &&
               p.row_text(4) == "0020 - 20 21 22 23 24 25 26 27  28 29 2A 2B 2C 2D 2E 2F    !\"#$%&'()*+,-./" &&
               p.row_text(6) == "0040 - 40 41 42 43 44 45 46 47  48 49 4A 4B 4C 4D 4E 4F   @ABCDEFGHIJKLMNO" &&
               p.row_text(17) == "00F0 - F0 F1 F2 F3 F4 F5 F6 F7  F8 F9 FA FB FC FD FE FF   ................" &&
               p.cursor() == std::pair{18, 1};
    }));
    s.send(" ");
    ASSERT_TRUE(s.wait_until("the menu again", at_menu));
    quit_cleanly(s);
}

TEST(BufferEndToEnd, ListingOfAFolder) {
    TempDir dir;
    dir.write("image.bin", std::string(300, 'x'));
    dir.write("Notes.txt", "abc");
    std::filesystem::create_directory(std::filesystem::path(dir.path()) / "Parts");
    const std::string shown_dir = std::filesystem::canonical(dir.path()).string();
    PtySession s(cobaltine_in(dir.str(), "sim:timing=fast"));
    ASSERT_TRUE(s.wait_until("the menu", at_menu));
    s.send("1\r\r");
    ASSERT_TRUE(s.wait_until("the listing", [&](const PtySession& p) {
        return p.row_text(1) == " Directory of " + shown_dir && p.row_text(2).empty() &&
               p.row_text(3) == "[.]             [..]            Notes.txt       [Parts]         image.bin" &&
               p.row_text(4).empty() && p.row_text(5) == "        2 file(s)              303 bytes" &&
               p.row_text(6).starts_with("        3 dir(s)  ") && p.row_text(6).ends_with(" bytes free") &&
               p.cursor() == std::pair{7, 1};
    }));
    s.send("x");
    ASSERT_TRUE(s.wait_until("the menu again", at_menu));
    quit_cleanly(s);
}

}  // namespace
}  // namespace cobaltine::e2e
