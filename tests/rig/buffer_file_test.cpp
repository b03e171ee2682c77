// The buffer file: Clear's rewrite, the reading rule (00h at and beyond the end, a missing
// file created empty) and the writer that replaces the buffer only when it is closed.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/device_types.hpp"
#include "buffer/buffer_file.hpp"
#include "services/failure.hpp"
#include "support/file_size_limit.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

std::size_t files_in(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

struct ClearCase {
    int type;
    std::size_t old_length;
    std::size_t new_length;
};

TEST(ClearBuffer, RewritesTheWholeBufferWithFFh) {
    for (const ClearCase c : {ClearCase{3, 32768, 256}, {1, 0, 16}, {0, 100, 32768}}) {
        Rig rig;
        select_type(rig, c.type);
        rig.set_buffer(std::string(c.old_length, '\x55'));
        EXPECT_TRUE(rig.choose("5"));  // no key waited for: the script holds none
        EXPECT_EQ(rig.buffer(), std::string(c.new_length, '\xFF')) << "type " << c.type;
        ASSERT_EQ(rig.tones.tones.size(), 1u);
        EXPECT_EQ(rig.tones.tones[0].frequency, 900);
        EXPECT_EQ(rig.tones.tones[0].length, 2 * clock_tick);
        // Nothing of its own on the screen: the menu with the prompt's line, cursor below it.
        EXPECT_EQ(rig.row(23), "");
        EXPECT_EQ(rig.row(9).substr(73, 4), "0000");
        EXPECT_EQ(files_in(rig.dir()), 1u);  // no temporary left beside it
    }
}

TEST(BufferReader, ReadsTheFileThenZerosAndKeepsItsLength) {
    Rig rig;
    const std::string stored = bytes({0x1A, 0x00, 0x0D, 0x0A, 0xFF});
    rig.set_buffer(stored);
    BufferReader reader(rig.session);
    for (unsigned char expected : stored) EXPECT_EQ(reader.read(), expected);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.read(), 0);
    reader.close();
    EXPECT_EQ(rig.buffer(), stored);
    EXPECT_FALSE(rig.channels->is_open(3));
}

TEST(BufferReader, MissingFileReadsZerosAndIsCreatedEmpty) {
    Rig rig;
    BufferReader reader(rig.session);
    EXPECT_EQ(reader.read(), 0);
    reader.close();
    ASSERT_TRUE(rig.file_exists("_BUFFER.$$$"));
    EXPECT_EQ(rig.buffer(), "");
}

TEST(BufferWriter, LeftWithoutCloseKeepsTheOldBuffer) {
    Rig rig;
    rig.set_buffer("old buffer");
    {
        BufferWriter writer(rig.session);
        writer.write(0x41);
        EXPECT_THROW(writer.write(-1), Failure);  // the character of -1
    }
    EXPECT_EQ(rig.buffer(), "old buffer");
    EXPECT_FALSE(rig.channels->is_open(3));
    EXPECT_EQ(files_in(rig.dir()), 1u);
}

// A write that finds no room ends the program with "Disk full"; the old buffer stays whole.
TEST(ClearBuffer, DiskFullKeepsTheOldBuffer) {
    Rig rig;
    select_type(rig, 0);
    rig.set_buffer(std::string(300, '\x11'));
    {
        const FileSizeLimit disk_full(4096);
        try {
            rig.choose("5");
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.text(), "Disk full");
        }
    }
    EXPECT_EQ(rig.buffer(), std::string(300, '\x11'));
    EXPECT_EQ(files_in(rig.dir()), 1u);
}

}  // namespace
}  // namespace cobaltine::testing
