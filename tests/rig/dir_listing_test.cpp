// Option 1: the command text for the interpreter named by COMSPEC, and the program's own
// wide listing when none is named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "buffer/dir_listing.hpp"
#include "buffer/wide_listing.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

class Comspec {
public:
    explicit Comspec(std::optional<std::string> value) {
        if (const char* old = std::getenv("COMSPEC")) saved_ = old;
        if (value) ::setenv("COMSPEC", value->c_str(), 1);
        else ::unsetenv("COMSPEC");
    }
    ~Comspec() {
        if (saved_) ::setenv("COMSPEC", saved_->c_str(), 1);
        else ::unsetenv("COMSPEC");
    }
    Comspec(const Comspec&) = delete;
    Comspec& operator=(const Comspec&) = delete;

private:
    std::optional<std::string> saved_;
};

// Option 1 with the path typed, then the keys for the listing's pauses and the final wait.
void list(Rig& rig, std::string_view path, int keys = 1) {
    rig.type_line("1");
    rig.type_line(path);
    for (int i = 0; i < keys; ++i) rig.terminal.push_key_on_wait(" ");
    EXPECT_TRUE(rig.menu_pass());
    EXPECT_EQ(rig.terminal.keys_left(), 0u);
}

TEST(DirCommandText, UpperCasesThePathAndJoinsTheSwitches) {
    EXPECT_EQ(dir_command_text("c:\\temp"), "DIR C:\\TEMP/W /P /ON");
    EXPECT_EQ(dir_command_text(""), "DIR /W /P /ON");
    EXPECT_EQ(dir_command_text("my-Files_9/\xE4x"), "DIR MY-FILES_9/\xE4X/W /P /ON");
}

// The interpreter is started directly with "/C" and the text: the recorder writes its
// arguments one per line. A text over 124 characters starts nothing.
TEST(DirWithComspec, HandsTheTextToTheInterpreter) {
    for (const std::size_t path_length : {111u, 112u}) {
        SCOPED_TRACE(path_length);
        Rig rig;
        const std::filesystem::path recorder = rig.dir() / "recorder";
        rig.write_file("recorder",
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
        ::chmod(recorder.c_str(), 0755);
        const Comspec comspec(recorder.string());
        const std::string path(path_length, 'p');
        list(rig, path);
        if (path_length == 111) {
            EXPECT_EQ(rig.read_file("args"), "/C\nDIR " + std::string(111, 'P') + "/W /P /ON\n");
            EXPECT_EQ(rig.row(1), "");
        } else {
            EXPECT_FALSE(rig.file_exists("args"));
            EXPECT_EQ(rig.row(1), "Illegal function call");
            EXPECT_EQ(rig.tones.tones.size(), 1u);
        }
    }
}

TEST(DirWithComspec, InterpreterThatCannotStartIsToldInPlace) {
    Rig rig;
    const Comspec comspec((rig.dir() / "no-such-interpreter").string());
    list(rig, "");
    EXPECT_EQ(rig.row(1), "Illegal function call");
}

class OwnListing : public ::testing::Test {
protected:
    OwnListing() {
        rig.write_file("a.bin", "123");
        rig.write_file("B.txt", "0123456789");
        rig.write_file(".hidden", "not shown");
        std::filesystem::create_directory(rig.dir() / "Sub");
        std::filesystem::create_directory(rig.dir() / "zeta");
        rig.write_file("Sub/inner.bin", std::string(1500, 'x'));
    }
    std::string real_dir() const { return std::filesystem::canonical(rig.dir()).string(); }

    const Comspec no_comspec{std::nullopt};
    Rig rig;
};

TEST_F(OwnListing, WideSortedByNameWithCounts) {
    list(rig, "");
    EXPECT_EQ(rig.row(1), " Directory of " + real_dir());
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.row(3), "[.]             [..]            B.txt           [Sub]           a.bin");
    EXPECT_EQ(rig.row(4), "[zeta]");
    EXPECT_EQ(rig.row(5), "");
    EXPECT_EQ(rig.row(6), "        2 file(s)               13 bytes");
    EXPECT_EQ(rig.row(7).substr(0, 18), "        4 dir(s)  ");
    EXPECT_TRUE(rig.row(7).ends_with(" bytes free")) << rig.row(7);
}

TEST_F(OwnListing, PathAsTypedPatternsAndSingleFiles) {
    list(rig, "Sub");  // names are case-sensitive: not SUB
    EXPECT_EQ(rig.row(1), " Directory of " + real_dir() + "/Sub");
    EXPECT_EQ(rig.row(3), "[.]             [..]            inner.bin");
    EXPECT_EQ(rig.row(5), "        1 file(s)            1,500 bytes");

    list(rig, "*.bin");
    EXPECT_EQ(rig.row(3), "a.bin");
    list(rig, "B.txt");
    EXPECT_EQ(rig.row(3), "B.txt");
    EXPECT_EQ(rig.row(5), "        1 file(s)               10 bytes");
}

TEST_F(OwnListing, MissingPathsAreToldAndTheProgramGoesOn) {
    for (const auto& [path, message] : {std::pair{"nothing.bin", "File not found"},
                                        {"*.hex", "File not found"},
                                        {"SUB", "File not found"},
                                        {"nowhere/x.bin", "Path not found"}}) {
        list(rig, path);
        EXPECT_EQ(rig.row(1), message) << path;
        EXPECT_EQ(rig.row(2), "");
    }
}

TEST_F(OwnListing, PausesAfterEachScreenful) {
    // 2 heading lines, 60 name rows (".", ".." and 298 files, five to a row), 3 closing
    // lines: 65 lines, so two pauses, after lines 23 and 46 (name rows 21 and 44).
    for (int i = 0; i < 298; ++i) rig.write_file("f" + std::to_string(1000 + i), "");
    std::filesystem::remove_all(rig.dir() / "Sub");
    std::filesystem::remove_all(rig.dir() / "zeta");
    std::filesystem::remove(rig.dir() / "a.bin");
    std::filesystem::remove(rig.dir() / "B.txt");
    rig.type_line("1");
    rig.type_line("");
    rig.terminal.push_key_on_wait(" ");
    EXPECT_THROW(rig.menu_pass(), std::runtime_error);  // waits at the second pause
    EXPECT_EQ(rig.row(24), std::string(continue_prompt));
    EXPECT_EQ(rig.row(1), "f1103           f1104           f1105           f1106           f1107");
    EXPECT_EQ(rig.row(23), "f1213           f1214           f1215           f1216           f1217");
}

// Names are UTF-8 on disk and shown as the characters they hold: one code each, or "?" for
// what the code page cannot show and for bytes that are no UTF-8.
TEST(OwnListingNames, UtfEightNamesShowAsTheirCharacters) {
    const Comspec no_comspec{std::nullopt};
    Rig rig;
    rig.write_file("\xC3\xA9.bin", "");          // e acute: 82h
    rig.write_file("\xE2\x82\xAC.bin", "");      // the euro sign: not in the code page
    rig.write_file("\xE9-latin1.bin", "");       // not UTF-8
    rig.write_file("\xE2\x95\x94\xC3\x9F", "");  // a box corner and sharp s: C9h E1h
    list(rig, "");
    EXPECT_EQ(rig.row(3), "[.]             [..]            \x82.bin           ?.bin           \xC9\xE1");
    EXPECT_EQ(rig.row(4), "?-latin1.bin");
    list(rig, "\x82.bin");  // typed as the code on screen, found by its UTF-8 name
    EXPECT_EQ(rig.row(3), "\x82.bin");
}

TEST(WideListingLines, LongNamesWidenTheColumns) {
    FolderListing listing{"/x", {{"a-rather-long-file-name.bin", false, 5}, {"b", false, 1}, {"c", true, 0}}, 1234567};
    const auto lines = wide_listing_lines(listing);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "a-rather-long-file-name.bin b");  // two columns of 28
    EXPECT_EQ(lines[3], "[c]");
    EXPECT_EQ(lines[5], "        2 file(s)                6 bytes");
    EXPECT_EQ(lines[6], "        1 dir(s)         1,234,567 bytes free");
}

}  // namespace
}  // namespace cobaltine::testing
