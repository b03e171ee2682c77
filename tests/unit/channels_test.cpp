#include "services/channels.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/failure.hpp"
#include "services/file_errors.hpp"
#include "services/link_settings.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine {
namespace {

namespace fs = std::filesystem;

class FakePort final : public SerialPort {
public:
    explicit FakePort(int& closes) : closes_(closes) {}
    void send(std::string_view) override {}
    std::size_t bytes_waiting() override { return 0; }
    bool wait_for_byte(Instant) override { return false; }
    std::string read_bytes(std::size_t) override { return {}; }
    void close() override { ++closes_; }

private:
    int& closes_;
};

class FakePorts final : public PortProvider {
public:
    std::unique_ptr<SerialPort> open(int com, const LinkSettings& settings) override {
        opened_com = com;
        dsr_timeout = settings.dsr_timeout;
        return std::make_unique<FakePort>(closes);
    }
    PortHardware* hardware(int) override { return nullptr; }

    int opened_com = 0;
    std::chrono::milliseconds dsr_timeout{};
    int closes = 0;
};

// Every test works in a fresh temporary folder that is also the current directory.
class ChannelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(previous_); }

    static std::string contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void put(const std::string& name, std::string_view bytes) { std::ofstream(name, std::ios::binary) << bytes; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_.path())) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    template <typename F>
    static std::string failure_of(F&& f) {
        try {
            f();
        } catch (const Failure& failure) {
            return failure.text();
        }
        return "no failure";
    }

    FakePorts ports;
    Channels channels{ports};

private:
    fs::path previous_;
    TempDir dir_{"channels-test"};
};

TEST_F(ChannelsTest, OutputStoresEveryByteAndAddsNothing) {
    const std::string bytes("\x1a\x0d\x00\xff\x0a", 5);
    channels.open_output(3, "OUT.BIN");
    channels.write(3, bytes);
    channels.write(3, "z");
    channels.close(3);
    EXPECT_EQ(contents("OUT.BIN"), bytes + "z");
    EXPECT_EQ(names(), std::vector<std::string>{"OUT.BIN"});
}

TEST_F(ChannelsTest, OutputReplacesTheOldFileOnlyOnClose) {
    put("_BUFFER.$$$", "old contents");
    ::chmod("_BUFFER.$$$", 0640);
    channels.open_output(3, "_BUFFER.$$$");
    channels.write(3, "new");
    EXPECT_EQ(contents("_BUFFER.$$$"), "old contents");
    channels.close(3);
    EXPECT_EQ(contents("_BUFFER.$$$"), "new");
    EXPECT_EQ(fs::status("_BUFFER.$$$").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names().size(), 1u);
}

TEST_F(ChannelsTest, AFailedCloseKeepsTheOldTargetAndLeavesNoTemporary) {
    channels.open_output(2, "SAVE.BIN");
    channels.write(2, "data");
    fs::create_directory("SAVE.BIN");  // the rename can no longer replace it
    put("SAVE.BIN/inside", "x");
    EXPECT_EQ(failure_of([&] { channels.close(2); }), "Path/File access error");
    EXPECT_EQ(names(), std::vector<std::string>{"SAVE.BIN"});
    EXPECT_FALSE(channels.is_open(2));
}

TEST_F(ChannelsTest, DestroyingAnOpenOutputChannelKeepsTheOldFile) {
    put("KEEP.BIN", "old");
    {
        Channels other(ports);
        other.open_output(2, "KEEP.BIN");
        other.write(2, "new");
    }
    EXPECT_EQ(contents("KEEP.BIN"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"KEEP.BIN"});
}

TEST_F(ChannelsTest, AbandonDropsAnOutputAndKeepsTheOldFile) {
    put("KEEP.BIN", "old");
    channels.open_output(2, "KEEP.BIN");
    channels.write(2, "new");
    channels.abandon(2);
    EXPECT_FALSE(channels.is_open(2));
    EXPECT_EQ(contents("KEEP.BIN"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"KEEP.BIN"});
    EXPECT_NO_THROW(channels.abandon(2));
}

TEST_F(ChannelsTest, ReadNextByteGivesZeroAndTheEndFlagAtTheEnd) {
    put("AB.BIN", "AB");
    channels.open_binary(3, "AB.BIN");
    EXPECT_FALSE(channels.at_end(3));
    EXPECT_EQ(channels.read_next_byte(3), 'A');
    EXPECT_EQ(channels.read_next_byte(3), 'B');
    EXPECT_FALSE(channels.at_end(3));
    EXPECT_EQ(channels.read_next_byte(3), '\0');
    EXPECT_TRUE(channels.at_end(3));
    EXPECT_EQ(channels.read_next_byte(3), '\0');
    EXPECT_TRUE(channels.at_end(3));
}

TEST_F(ChannelsTest, EmptyFileIsNotAtEndUntilARead) {
    put("EMPTY.BIN", "");
    channels.open_binary_read_only(2, "EMPTY.BIN");
    EXPECT_FALSE(channels.at_end(2));
    EXPECT_EQ(channels.read_next_byte(2), '\0');
    EXPECT_TRUE(channels.at_end(2));
}

TEST_F(ChannelsTest, BinaryOpensCreateAMissingFileEmpty) {
    channels.open_binary_read_only(2, "NEW1.BIN");
    channels.open_binary(3, "NEW2.BIN");
    EXPECT_TRUE(fs::exists("NEW1.BIN"));
    EXPECT_TRUE(fs::exists("NEW2.BIN"));
    EXPECT_EQ(fs::file_size("NEW1.BIN"), 0u);
}

TEST_F(ChannelsTest, LargeFilesAreReadWhole) {
    std::string big(200'000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    put("BIG.BIN", big);
    channels.open_binary_read_only(2, "BIG.BIN");
    std::string read;
    for (std::size_t i = 0; i < big.size(); ++i) read += channels.read_next_byte(2);
    EXPECT_EQ(read, big);
    EXPECT_FALSE(channels.at_end(2));
}

TEST_F(ChannelsTest, FileAlreadyOpen) {
    channels.open_output(3, "A.BIN");
    EXPECT_EQ(failure_of([&] { channels.open_binary(3, "B.BIN"); }), "File already open");
    EXPECT_EQ(failure_of([&] { channels.open_output(2, "./A.BIN"); }), "File already open");
    channels.close(3);

    put("C.BIN", "c");
    fs::create_symlink("C.BIN", "LINK.BIN");
    channels.open_binary_read_only(2, "C.BIN");
    EXPECT_EQ(failure_of([&] { channels.open_output(3, "LINK.BIN"); }), "File already open");
    EXPECT_NO_THROW(channels.open_binary(3, "C.BIN"));  // reading one file twice is fine
}

TEST_F(ChannelsTest, NameRules) {
    struct Case {
        std::string name;
        const char* failure;
    };
    const Case cases[] = {
        {"", "Bad file name or number"},
        {"a\"b", "Bad file name"},
        {"a+b", "Bad file name"},
        {"a,b", "Bad file name"},
        {"ab:c", "Bad file name"},
        {"ab:", "Bad file name"},
        {"C:x:y", "Bad file name"},
        {"1:b", "Bad file name"},
        {"C:", "Bad file name"},
        {"a;b", "Bad file name"},
        {"a<b", "Bad file name"},
        {"a=b", "Bad file name"},
        {"a>b", "Bad file name"},
        {"a[b", "Bad file name"},
        {"a]b", "Bad file name"},
        {"a|b", "Bad file name"},
        {"*.BIN", "Bad file name"},
        {"A?.BIN", "Bad file name"},
        {"a\x01"
         "b",
         "Bad file name"},
        {"NOSUCHDIR/X.BIN", "Path not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure_of([&] { channels.open_output(2, c.name); }), c.failure) << "output [" << c.name << "]";
        EXPECT_EQ(failure_of([&] { channels.open_binary_read_only(2, c.name); }), c.failure)
            << "read [" << c.name << "]";
    }
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(ChannelsTest, ADriveLetterIsDropped) {
    channels.open_output(2, "c:SAVED.BIN");
    channels.write(2, "x");
    channels.close(2);
    EXPECT_EQ(contents("SAVED.BIN"), "x");
}

TEST_F(ChannelsTest, ADirectoryCannotBeOpenedAsAFile) {
    fs::create_directory("DIR");
    EXPECT_EQ(failure_of([&] { channels.open_output(2, "DIR"); }), "Path/File access error");
    EXPECT_EQ(failure_of([&] { channels.open_binary_read_only(2, "DIR"); }), "Path/File access error");
}

TEST(FileErrors, SystemErrorsBecomeFailureTexts) {
    struct Case {
        int error;
        const char* text;
    };
    for (const Case& c :
         {Case{EACCES, "Path/File access error"}, Case{EROFS, "Permission denied"}, Case{EAGAIN, "Permission denied"},
          Case{ENOSPC, "Disk full"}, Case{EDQUOT, "Disk full"}, Case{EFBIG, "Disk full"},
          Case{EMFILE, "Too many files"}, Case{ENFILE, "Too many files"}, Case{ENOENT, "Path not found"},
          Case{ENOMEDIUM, "Disk not ready"}, Case{EIO, "Device I/O error"}})
        EXPECT_STREQ(file_failure_text(c.error), c.text) << c.error;
}

// The same text may come from different kinds: a write-protected disk and another program's
// lock both read "Permission denied", but only the lock is a file in use.
TEST(FileErrors, SystemErrorsBecomeFailureKinds) {
    struct Case {
        int error;
        FailureKind kind;
    };
    for (const Case& c : {Case{EROFS, FailureKind::permission}, Case{EACCES, FailureKind::permission},
                          Case{EAGAIN, FailureKind::in_use}, Case{ETXTBSY, FailureKind::in_use},
                          Case{ENOSPC, FailureKind::file}, Case{ENOENT, FailureKind::file}, Case{EIO, FailureKind::io}})
        EXPECT_EQ(file_failure_kind(c.error), c.kind) << c.error;
}

TEST_F(ChannelsTest, CloseSkipsFreeChannelsAndCloseAllClosesTheSerialChannel) {
    EXPECT_NO_THROW(channels.close(2));
    channels.open_serial("COM2:9600,N,8,1,DS100");
    EXPECT_EQ(ports.opened_com, 2);
    EXPECT_EQ(ports.dsr_timeout, std::chrono::milliseconds(100));
    EXPECT_TRUE(channels.serial_open());
    channels.open_output(3, "X.BIN");
    channels.close_all();
    EXPECT_EQ(ports.closes, 1);
    EXPECT_FALSE(channels.serial_open());
    EXPECT_FALSE(channels.is_open(3));
    EXPECT_TRUE(fs::exists("X.BIN"));
}

TEST_F(ChannelsTest, SerialChannelRules) {
    for (const char* bad : {"COM3:9600,N,8,1,DS100", "com1:9600,N,8,1,DS100", "LPT1:", "COM1X:9600"})
        EXPECT_EQ(failure_of([&] { channels.open_serial(bad); }), "Bad file name") << bad;
    EXPECT_EQ(failure_of([&] { channels.serial(); }), "Bad file name or number");
    channels.open_serial("COM1:9600,N,8,1,DS100");
    EXPECT_EQ(ports.opened_com, 1);
    EXPECT_EQ(failure_of([&] { channels.open_serial("COM2:9600,N,8,1,DS100"); }), "File already open");
    EXPECT_NO_THROW(channels.serial());
    channels.close(1);
    EXPECT_EQ(ports.closes, 1);
    EXPECT_EQ(failure_of([&] { channels.serial(); }), "Bad file name or number");
}

TEST_F(ChannelsTest, RemoveStaleTemporaries) {
    for (const char* name : {".OUT.BIN.cobaltine-tmp-a1B2c3", "._BUFFER.$$$.cobaltine-tmp-ZZZZZZ", "OUT.BIN",
                             ".OUT.BIN.cobaltine-tmp-", ".x.cobaltine-tmp-abc", "x.cobaltine-tmp-abcdef"})
        put(name, "");
    remove_stale_temporaries(".");
    EXPECT_EQ(names(), (std::vector<std::string>{".OUT.BIN.cobaltine-tmp-", ".x.cobaltine-tmp-abc", "OUT.BIN",
                                                 "x.cobaltine-tmp-abcdef"}));
}

}  // namespace
}  // namespace cobaltine
