// Load and save of raw binary files, and the names that are refused in place: every such
// name leaves the buffer file and every other file as they were, and the program running.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/device_types.hpp"
#include "services/failure.hpp"
#include "support/file_size_limit.hpp"
#include "support/patterns.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

// Every file of the folder with its contents.
std::map<std::string, std::string> folder_contents(const Rig& rig) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(rig.dir())) {
        const std::string name = entry.path().filename().string();
        files[name] = entry.is_regular_file() ? rig.read_file(name) : "<folder>";
    }
    return files;
}

std::string counting(std::size_t length) { return byte_pattern(length, 7, 3); }

// Runs a command that asks for a file name and ends with WaitForKey.
void run_with_name(Rig& rig, std::string_view choice, std::string_view name) {
    rig.type_line(choice);
    rig.type_line(name);
    rig.type(" ");
    EXPECT_TRUE(rig.menu_pass());
    EXPECT_EQ(rig.terminal.keys_left(), 0u);
    ASSERT_EQ(rig.tones.tones.size(), 1u);  // the Beep
    EXPECT_EQ(rig.tones.tones[0].frequency, 900);
    EXPECT_EQ(rig.tones.tones[0].length, 5 * clock_tick);
}

struct LoadCase {
    DeviceType type;
    std::size_t file_length;
    const char* end_line;
    std::size_t buffer_length;
};

TEST(LoadBinFile, CopiesUpToTheDeviceSize) {
    const LoadCase cases[] = {
        {DeviceType::c24c02, 256, "End address: FFh", 256},   {DeviceType::c24c02, 300, "End address: FFh", 256},
        {DeviceType::c24c02, 100, "End address: 63h", 100},   {DeviceType::c24c00, 1, "End address: 0h", 1},
        {DeviceType::c24c02, 0, "End address: FFFFFFFFh", 0}, {DeviceType::c24c256, 40000, "End address: 7FFFh", 32768},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.end_line + std::string(" from ") + std::to_string(c.file_length));
        Rig rig;
        select_type(rig, c.type);
        rig.set_buffer(std::string(1000, '\x77'));
        const std::string file = counting(c.file_length);
        rig.write_file("in.bin", file);
        run_with_name(rig, "2", "in.bin");
        EXPECT_EQ(rig.buffer(), file.substr(0, c.buffer_length));
        EXPECT_EQ(rig.read_file("in.bin"), file);
        // The menu moved up two rows: the name line, the closing line, the cursor's empty row.
        EXPECT_EQ(rig.row(22), "File name: in.bin");
        EXPECT_EQ(rig.row(23), c.end_line);
        EXPECT_EQ(rig.row(24), "");
        EXPECT_EQ(rig.row(20), "Select which number: 2");
        EXPECT_EQ(rig.console.screen().cursor_row(), 24);
        EXPECT_EQ(rig.session.state.device_type, c.type);
    }
}

// What this process has read so far, in bytes, by any read call.
std::uintmax_t bytes_read_by_process() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uintmax_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

long peak_resident_kib() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A file far larger than the device: only the device's size is read, and memory stays flat.
TEST(LoadBinFile, ReadsOnlyWhatTheDeviceTakesFromAHugeFile) {
    Rig rig;
    const std::string head = counting(256);
    rig.write_file("huge.bin", head + "more");
    std::filesystem::resize_file(rig.dir() / "huge.bin", std::uintmax_t{1} << 30);  // sparse: costs no disk
    const std::uintmax_t read_before = bytes_read_by_process();
    const long peak_before = peak_resident_kib();
    run_with_name(rig, "2", "huge.bin");
    EXPECT_EQ(rig.row(23), "End address: FFh");
    EXPECT_EQ(rig.buffer(), head);
    EXPECT_LT(bytes_read_by_process() - read_before, std::uintmax_t{1} << 20);
    EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024);
}

struct SaveCase {
    DeviceType type;
    std::size_t buffer_length;
    std::size_t saved_length;
};

TEST(SaveBinFile, WritesExactlyTheDeviceSizePaddedWithZeros) {
    for (const SaveCase c : {SaveCase{DeviceType::c24c02, 100, 256},
                             {DeviceType::c24c02, 256, 256},
                             {DeviceType::c24c02, 1000, 256},
                             {DeviceType::c24c256, 256, 32768}}) {
        SCOPED_TRACE(std::to_string(c.buffer_length) + " bytes saved as " + std::to_string(c.saved_length));
        Rig rig;
        select_type(rig, c.type);
        const std::string buffer = counting(c.buffer_length);
        rig.set_buffer(buffer);
        rig.write_file("out.bin", "an older and longer file than some of the saves write");
        run_with_name(rig, "3", "out.bin");
        std::string expected = buffer.substr(0, c.saved_length);
        expected.resize(c.saved_length, '\0');
        EXPECT_EQ(rig.read_file("out.bin"), expected);
        EXPECT_EQ(rig.buffer(), buffer);
        EXPECT_EQ(rig.row(22), "File name: out.bin");
        EXPECT_EQ(rig.row(23), "Done.");
        EXPECT_EQ(rig.row(24), "");
    }
}

TEST(SaveBinFile, MissingBufferSavesZerosAndLeavesAnEmptyBuffer) {
    Rig rig;
    run_with_name(rig, "3", "out.bin");
    EXPECT_EQ(rig.read_file("out.bin"), std::string(256, '\0'));
    EXPECT_EQ(rig.buffer(), "");
}

TEST(LoadAndSave, SpecialBytesRoundTripUnchanged) {
    Rig rig;
    select_type(rig, DeviceType::c24c00);  // 24C00: 16 bytes
    const std::string file =
        bytes({0x1A, 0x0D, 0x0A, 0x00, 0x1A, 0xFF, 0x00, 0x0D, 0x0A, 0x1A, 0x00, 0x00, 0x0D, 0x1A, 0x0A, 0x00});
    rig.write_file("in.bin", file);
    run_with_name(rig, "2", "in.bin");
    EXPECT_EQ(rig.buffer(), file);
    rig.tones.tones.clear();
    run_with_name(rig, "3", "out.bin");
    EXPECT_EQ(rig.read_file("out.bin"), file);
}

// A save under the buffer file's own name writes the padded buffer over it.
TEST(SaveBinFile, UnderTheBufferFilesOwnNameLosesNothing) {
    Rig rig;
    const std::string buffer = counting(100);
    rig.set_buffer(buffer);
    run_with_name(rig, "3", "_BUFFER.$$$");
    EXPECT_EQ(rig.row(23), "Done.");
    EXPECT_EQ(rig.buffer(), buffer + std::string(156, '\0'));
    EXPECT_EQ(folder_contents(rig).size(), 1u);
}

// The saved file is the link's target; the link stays a link.
TEST(SaveBinFile, ThroughASymbolicLinkWritesItsTarget) {
    Rig rig;
    const std::string buffer = counting(256);
    rig.set_buffer(buffer);
    std::filesystem::create_directory(rig.dir() / "other");
    rig.write_file("other/target.bin", "old");
    std::filesystem::create_symlink("other/target.bin", rig.dir() / "link.bin");
    run_with_name(rig, "3", "link.bin");
    EXPECT_EQ(rig.row(23), "Done.");
    EXPECT_TRUE(std::filesystem::is_symlink(rig.dir() / "link.bin"));
    EXPECT_EQ(rig.read_file("other/target.bin"), buffer);
}

// A kill mid-save leaves its temporary beside the saved file; start-up clears only its own
// folder, so the next save into that folder clears it there.
TEST(SaveBinFile, ClearsTheTemporariesAKilledSaveLeftInItsFolder) {
    Rig rig;
    std::filesystem::create_directory(rig.dir() / "other");
    rig.write_file("other/.out.bin.cobaltine-tmp-Ab12Cd", "half a save");
    rig.write_file("other/keep.bin", "kept");
    run_with_name(rig, "3", "other/out.bin");
    EXPECT_EQ(rig.row(23), "Done.");
    EXPECT_FALSE(rig.file_exists("other/.out.bin.cobaltine-tmp-Ab12Cd"));
    EXPECT_EQ(rig.read_file("other/keep.bin"), "kept");
    EXPECT_EQ(rig.read_file("other/out.bin"), std::string(256, '\0'));
}

// A typed name is the code page's codes; the file system gets the UTF-8 of the characters
// they show, so names typed here and names made elsewhere meet.
TEST(LoadAndSave, NonAsciiNamesAreTheUtfEightOfTheCharactersShown) {
    Rig rig;
    rig.set_buffer(counting(256));
    run_with_name(rig, "3",
                  "\x81"
                  "ber.bin");  // 81h: u umlaut
    EXPECT_EQ(rig.row(23), "Done.");
    EXPECT_EQ(rig.read_file("\xC3\xBC"
                            "ber.bin"),
              counting(256));
    EXPECT_FALSE(
        rig.file_exists("\x81"
                        "ber.bin"));

    rig.write_file("caf\xC3\xA9.bin", "made elsewhere");
    rig.tones.tones.clear();
    run_with_name(rig, "2", "caf\x82.bin");  // 82h: e acute
    EXPECT_EQ(rig.row(23), "End address: Dh");
    EXPECT_EQ(rig.buffer(), "made elsewhere");
}

struct RefusedName {
    const char* choice;
    const char* typed;  // as typed at the prompt
    const char* shown;
};

TEST(TypedNames, RefusedInPlaceWithEveryFileKept) {
    const RefusedName cases[] = {
        {"2", "", "Bad file name or number"},
        {"3", "", "Bad file name or number"},
        {"2", "a*.bin", "Bad file name"},
        {"3", "out?.bin", "Bad file name"},
        {"3", "a|b", "Bad file name"},
        {"3", "\"a,b\"", "Bad file name"},  // the comma gets past line entry in quotes
        {"2", "nowhere/in.bin", "Path not found"},
        {"3", "nowhere/out.bin", "Path not found"},
        {"2", "folder", "Path/File access error"},
        {"3", "folder", "Path/File access error"},
        {"2", "missing.bin", "File not found"},
        {"2", "_BUFFER.$$$", "File already open"},
        {"2", "./link-to-buffer", "File already open"},
        {"2", "fifo", "Path/File access error"},
        {"3", "fifo", "Path/File access error"},
        {"3", "link-to-fifo", "Path/File access error"},
        {"2", "/dev/null", "Path/File access error"},
        {"3", "/dev/null", "Path/File access error"},
    };
    for (const RefusedName& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " with " + c.typed);
        Rig rig;
        rig.set_buffer(counting(300));
        rig.write_file("in.bin", "input");
        std::filesystem::create_directory(rig.dir() / "folder");
        std::filesystem::create_symlink("_BUFFER.$$$", rig.dir() / "link-to-buffer");
        ASSERT_EQ(::mkfifo((rig.dir() / "fifo").c_str(), 0644), 0);
        std::filesystem::create_symlink("fifo", rig.dir() / "link-to-fifo");
        const auto before = folder_contents(rig);
        run_with_name(rig, c.choice, c.typed);
        EXPECT_EQ(rig.row(23), c.shown);
        EXPECT_EQ(rig.row(24), "");
        EXPECT_EQ(folder_contents(rig), before);
        for (int channel = 1; channel <= 3; ++channel) EXPECT_FALSE(rig.channels->is_open(channel));
        // The program goes on: the next choice works.
        rig.tones.tones.clear();
        EXPECT_TRUE(rig.choose("5"));
        EXPECT_EQ(rig.buffer(), std::string(256, '\xFF'));
    }
}

// A full disk is not about the name: the failure report ends the program, and neither the
// buffer nor the saved-over file has lost anything.
TEST(LoadAndSave, DiskFullEndsWithTheFailureAndKeepsTheOldFiles) {
    for (const char* choice : {"2", "3"}) {
        SCOPED_TRACE(choice);
        Rig rig;
        select_type(rig, DeviceType::c24c256);
        rig.set_buffer(counting(300));
        rig.write_file("big.bin", counting(20000));
        const auto before = folder_contents(rig);
        {
            const FileSizeLimit disk_full(8192);
            rig.type_line(choice);
            rig.type_line("big.bin");
            try {
                rig.menu_pass();
                ADD_FAILURE() << "no failure";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.text(), "Disk full");
            }
        }
        EXPECT_EQ(folder_contents(rig), before);
    }
}

}  // namespace
}  // namespace cobaltine::testing
