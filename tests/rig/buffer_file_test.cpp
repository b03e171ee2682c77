// The buffer file: Clear's rewrite, the reading rule (00h at and beyond the end, a missing
// file created empty) and the writer that replaces the buffer only when it is closed.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/device_types.hpp"
#include "buffer/buffer_file.hpp"
#include "services/failure.hpp"
#include "support/device_rig.hpp"
#include "support/file_size_limit.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

std::size_t files_in(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

struct ClearCase {
    DeviceType type;
    std::size_t old_length;
    std::size_t new_length;
};

TEST(ClearBuffer, RewritesTheWholeBufferWithFFh) {
    for (const ClearCase c :
         {ClearCase{DeviceType::c24c02, 32768, 256}, {DeviceType::c24c00, 0, 16}, {DeviceType::c24c256, 100, 32768}}) {
        Rig rig;
        select_type(rig, c.type);
        rig.set_buffer(std::string(c.old_length, '\x55'));
        EXPECT_TRUE(rig.choose("5"));  // no key waited for: the script holds none
        EXPECT_EQ(rig.buffer(), std::string(c.new_length, '\xFF')) << device_type_info(c.type).name;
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
    select_type(rig, DeviceType::c24c256);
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

// Whether a file was opened for writing: the file system reports the close of such a
// descriptor, also for root, whom a read-only mode does not stop.
class WriteCloseWatch {
public:
    explicit WriteCloseWatch(const std::filesystem::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, file.c_str(), IN_CLOSE_WRITE | IN_MODIFY) < 0)
            throw std::runtime_error("no watch on " + file.string());
    }
    ~WriteCloseWatch() { ::close(fd_); }
    WriteCloseWatch(const WriteCloseWatch&) = delete;
    WriteCloseWatch& operator=(const WriteCloseWatch&) = delete;
    bool saw_a_writer() const {
        alignas(inotify_event) char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

// The commands that only read the buffer open it read-only: a read-only buffer file serves them.
TEST(BufferReader, ReadOnlyBufferServesEveryCommandThatOnlyReadsIt) {
    struct Case {
        const char* name;
        const char* choice;
        const char* typed_ahead;
        int report_row;
        const char* report;
    };
    const Case cases[] = {
        {"Display", "4", "", 1, "Display memory buffer"},
        {"Save", "3", "out.bin\r", 23, "Done."},
        {"Program", "P", "", 7, "Done."},
        {"Verify", "V", "", 7, "Ok."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig dev({.chip = std::string(256, '\x5A')});
        dev.rig.set_buffer(std::string(256, '\x5A'));
        const std::filesystem::path buffer = dev.rig.dir() / "_BUFFER.$$$";
        std::filesystem::permissions(buffer, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
        const WriteCloseWatch watch(buffer);
        EXPECT_NO_THROW(dev.run(c.choice, c.typed_ahead));
        EXPECT_TRUE(dev.row(c.report_row).find(c.report) != std::string::npos) << dev.row(c.report_row);
        EXPECT_FALSE(watch.saw_a_writer());
        EXPECT_EQ(dev.rig.buffer(), std::string(256, '\x5A'));
    }
}

}  // namespace
}  // namespace cobaltine::testing
