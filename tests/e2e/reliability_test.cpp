// Faults under which the programmer must keep the user's data: the box going away, kill -9
// at any moment, a full disk, terminating signals and a port that another program holds.
// The real program runs in a pseudo-terminal against cobaltine-box on another one. Every
// case builds its row of docs/reliability.md from what it observed and fails when the
// document says otherwise; the last test fails when the document lists other faults than
// the cases try.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/file_names.hpp"
#include "services/port_lock_file.hpp"
#include "support/box_server.hpp"
#include "support/e2e_harness.hpp"
#include "support/patterns.hpp"
#include "support/program_under_test.hpp"
#include "support/reliability_table.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::e2e {
namespace {

using testing::BoxServerProcess;
using testing::FaultRow;
using testing::matches_document;

const std::string document = COBALTINE_RELIABILITY_DOC;
const std::string buffer_name = "_BUFFER.$$$";

// A folder of its own for each run of the program.
class Folder {
public:
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, const std::string& bytes) const { dir_.write(name, bytes); }
    // Empty for a file that is not there.
    std::string read(const std::string& name) const { return dir_.exists(name) ? dir_.read(name) : std::string(); }
    // The half-made outputs that a killed or failed run may have left.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            if (is_output_temporary(entry.path().filename().string())) found.push_back(entry.path().filename());
        return found;
    }

private:
    TempDir dir_{"cobaltine-reliability"};
    std::string path_ = dir_.str();
};

std::string counting(std::size_t size, int first = 0) { return testing::byte_pattern(size, 7, first); }

// The four digits of the AddressCounter, -1 while it shows none.
int counter(const PtySession& p) {
    const std::string row = p.row_text(9);
    const std::size_t box = row.rfind("\u2502 ");
    if (box == std::string::npos || row.size() < box + 8) return -1;
    try {
        return std::stoi(row.substr(box + 4, 4), nullptr, 16);
    } catch (...) {
        return -1;
    }
}

std::function<bool(const PtySession&)> counter_past(int address) {
    return [address](const PtySession& p) { return counter(p) > address; };
}

// The command's outcome word in the StatusArea (row 7, columns 51 to 71), as shown.
std::string outcome_word(const PtySession& p) {
    std::string text;
    for (int column = 51; column <= 71; ++column) {
        const std::string cell = p.cell(7, column).text;
        text += cell.empty() ? " " : cell;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The failure text of the report on the screen, "" when there is none.
std::string failure_text(const PtySession& p) {
    for (int row = 1; row <= p.rows(); ++row) {
        const std::string text = p.row_text(row);
        const std::size_t module = text.find(" in module COBALTIN");
        if (module != std::string::npos) return text.substr(0, module);
    }
    return "";
}

bool shell_modes(const termios& modes) { return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0; }

// How the program left its terminal and with which status, in the document's words.
std::string ending(const PtySession& s, const std::optional<ExitStatus>& status) {
    std::string text;
    if (!status) text = "still running after the guard time";
    else if (!status->exited) text = "killed by signal " + std::to_string(status->signal);
    else text = "exit " + std::to_string(status->code);
    const bool restored = !s.alternate_screen() && shell_modes(s.tty_modes());
    return text + (restored ? ", terminal restored" : ", terminal NOT restored");
}

// Answers the failure report's key and waits for the end; the report's own line and the
// ending, in the document's words.
std::string report_and_ending(PtySession& s) {
    if (!s.wait_until("the failure report", [](const PtySession& p) {
            return p.contains("Hit any key to return to system") && !failure_text(p).empty();
        }))
        return "no failure report (" + ending(s, s.wait_exit(0ms)) + ")";
    const std::string text = failure_text(s);
    s.send(" ");
    return "failure report \"" + text + "\", " + ending(s, s.wait_exit());
}

// A file compared with what it held before and with what a finished command would have
// made of it, in the document's words.
std::string loss(const std::string& now, const std::string& old, const std::string& made = {},
                 const std::string& what = "buffer") {
    if (now == old) return "nothing: the old " + what + " is whole";
    if (!made.empty() && now == made) return "nothing: the new " + what + " is whole";
    return "the " + what + ": " + std::to_string(now.size()) + " bytes, neither the old nor the new";
}

std::string temporaries_left(const Folder& folder) {
    const auto left = folder.temporaries();
    return left.empty() ? "no temporary left" : std::to_string(left.size()) + " temporaries left";
}

// The box's side of the link: its modes while no program has it, for comparing afterwards.
termios port_modes(const std::string& slave) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios modes{};
    ::tcgetattr(fd, &modes);
    ::close(fd);
    return modes;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// Whether the program gave the port back: no lock, not exclusive, the modes it found.
std::string port_after(const std::string& slave, const termios& before) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "port cannot be opened";
    int exclusive = 0;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    termios now{};
    ::tcgetattr(fd, &now);
    ::close(fd);
    if (locked) return "port still locked";
    if (exclusive) return "port left exclusive";
    if (!same_modes(before, now)) return "port modes NOT restored";
    return "port released with its modes restored";
}

// The box, killed outright: its end of the pty closes as when a cable is pulled.
void kill_box(BoxServerProcess& box) {
    ::kill(box.pid(), SIGKILL);
    box.stop();
}

void select_type(PtySession& s, char key, const std::string& name) {
    s.send("T\r");
    ASSERT_TRUE(s.wait_for_text("Type select (ESC=Cancel)"));
    s.send(std::string(1, key));
    ASSERT_TRUE(s.wait_until(name + " selected", [&](const PtySession& p) {
        return at_menu(p) && p.row_text(3).ends_with("* Type: " + name);
    }));
}

// All the faults that the cases below try, for the document check at the end.
std::vector<std::pair<std::string, std::string>>& tried_faults() {
    static std::vector<std::pair<std::string, std::string>> faults;
    return faults;
}

// ---------------------------------------------------------------------------------------
// The box goes away: its pseudo-terminal closes while the program uses it.

struct BoxGone {
    const char* injection;
    std::string before;  // typed before the kill
    std::function<bool(const PtySession&)> kill_when;
    std::string after;  // typed after the kill
};

const char* const box_gone_fault = "The box goes away";

const std::vector<BoxGone>& box_gone_cases() {
    static const std::vector<BoxGone> cases{
        {"cobaltine-box killed at the menu, then R", "", at_menu, "R\r"},
        {"cobaltine-box killed during a Read (24C02, wire timing)", "R\r", counter_past(0x10), ""},
        {"cobaltine-box killed during a Program (24C02, wire timing)", "P\r", counter_past(0x10), ""},
        {"cobaltine-box killed in the type dialog, then 0", "T\r",
         [](const PtySession& p) { return p.contains("Type select (ESC=Cancel)"); }, "0"},
    };
    return cases;
}

const bool box_gone_registered = [] {
    for (const BoxGone& c : box_gone_cases()) tried_faults().emplace_back(box_gone_fault, c.injection);
    return true;
}();

TEST(Reliability, BoxGoesAwayTheFailureReportEndsTheRunAndTheBufferIsWhole) {
    for (const BoxGone& c : box_gone_cases()) {
        SCOPED_TRACE(c.injection);
        Folder folder;
        const std::string old_buffer = counting(256, 0x11);
        folder.write(buffer_name, old_buffer);
        BoxServerProcess box("timing=wire");
        PtySession s(cobaltine_in(folder.path(), box.slave_path(), "none"));
        ASSERT_TRUE(s.wait_until("the menu", at_menu));
        s.send(c.before);
        ASSERT_TRUE(s.wait_until("the moment to pull the box", c.kill_when));
        kill_box(box);
        s.send(c.after);
        std::string outcome = report_and_ending(s);  // the run has ended: now the folder
        outcome += ", " + temporaries_left(folder);
        const std::string lost = loss(folder.read(buffer_name), old_buffer);
        EXPECT_TRUE(matches_document({box_gone_fault, c.injection, outcome, lost}, document));
    }
}

// The box falls silent mid-way (drop=N): every answer wait ends after 0.3 s and the command
// reports what that means for it; the program goes on.
struct BoxSilent {
    const char* injection;
    std::string keys;
    int answered;  // commands the box answers: "F" and "T" of start-up, "N", "C" A0h, then the command's own
};

const char* const box_silent_fault = "The box falls silent";

const std::vector<BoxSilent>& box_silent_cases() {
    static const std::vector<BoxSilent> cases{
        {"drop=254: silent after 250 of the 256 reads of a Read (24C02)", "R\r", 254},
        {"drop=104: silent after 100 writes of a Program (24C02)", "P\r", 104},
    };
    return cases;
}

const bool box_silent_registered = [] {
    for (const BoxSilent& c : box_silent_cases()) tried_faults().emplace_back(box_silent_fault, c.injection);
    return true;
}();

TEST(Reliability, BoxFallsSilentTheCommandReportsItAndTheProgramGoesOn) {
    for (const BoxSilent& c : box_silent_cases()) {
        SCOPED_TRACE(c.injection);
        Folder folder;
        const std::string old_buffer = counting(256, 0x11);
        const std::string chip = counting(256, 0x40);
        folder.write(buffer_name, old_buffer);
        folder.write("chip.img", chip);
        BoxServerProcess box("timing=fast,image=" + folder.file("chip.img") + ",drop=" + std::to_string(c.answered));
        PtySession s(cobaltine_in(folder.path(), box.slave_path(), "none"));
        ASSERT_TRUE(s.wait_until("the menu", at_menu));
        s.send(c.keys);
        ASSERT_TRUE(s.wait_until(
            "the command's outcome", [](const PtySession& p) { return !outcome_word(p).empty(); }, 30s));
        std::string outcome = "\"" + outcome_word(s) + "\"";
        char shown[8];
        std::snprintf(shown, sizeof shown, "%04X", static_cast<unsigned>(counter(s)));
        outcome += " with the counter at " + std::string(shown);
        s.send(" ");
        const bool menu_again = s.wait_until("the menu again", at_menu);
        s.send("q\r");
        outcome += menu_again ? ", then the menu; Q: " : ", no menu; Q: ";
        outcome += ending(s, s.wait_exit());

        // A Read replaces the buffer as asked; a byte that never came is FFh in its own place.
        const int reads_answered = c.answered - 4;  // after "F", "T", "N" and "C" A0h
        const std::string read_with_gaps = chip.substr(0, static_cast<std::size_t>(reads_answered)) +
                                           std::string(256 - static_cast<std::size_t>(reads_answered), '\xFF');
        const std::string now = folder.read(buffer_name);
        std::string lost = loss(now, old_buffer);
        if (now == read_with_gaps) lost = "nothing: the bytes that came are in place, FFh for each missing one";
        EXPECT_TRUE(matches_document({box_silent_fault, c.injection, outcome, lost}, document));
    }
}

// ---------------------------------------------------------------------------------------
// Kill -9 at random moments: the buffer file is always the old or the new whole file, and
// the next start removes whatever temporary the killed run left.

const char* const kill_fault = "kill -9";
const char* const kill_injection =
    "SIGKILL at a seeded random moment during Read, Load, Clear or Type select, 32 runs (timing=fast)";
const bool kill_registered = (tried_faults().emplace_back(kill_fault, kill_injection), true);

TEST(Reliability, KillNineTheBufferIsAlwaysOldOrNewAndNoTemporaryOutlivesTheNextStart) {
    constexpr int runs = 32;
    Folder folder;
    const std::string chip = counting(256, 0x40);
    folder.write("chip.img", chip);
    BoxServerProcess box("timing=fast,image=" + folder.file("chip.img"));
    std::mt19937 random(20240611);

    std::string buffer = counting(256, 0x11);
    folder.write(buffer_name, buffer);
    std::vector<std::string> violations;
    int kills_with_temporary = 0;
    for (int run = 0; run <= runs; ++run) {
        PtySession s(cobaltine_in(folder.path(), box.slave_path(), "none"));
        ASSERT_TRUE(s.wait_until("the menu", at_menu)) << "run " << run;
        if (!folder.temporaries().empty())
            violations.push_back("run " + std::to_string(run) + ": temporary at the menu");
        if (run == runs) break;

        std::string made;
        int longest_ms = 4;  // about how long the command takes: the kill falls within it
        switch (run % 4) {
        case 0: {  // Read of the chip
            made = chip;
            longest_ms = 25;
            s.send("R\r");
            break;
        }
        case 1: {  // Load of a file of fresh bytes
            std::string file(256, '\0');
            for (char& b : file) b = static_cast<char>(random() & 0xFF);
            folder.write("image.bin", file);
            made = file;
            s.send("2\r");
            ASSERT_TRUE(s.wait_for_text("File name:"));
            s.send("image.bin\r");
            break;
        }
        case 2:
            made = std::string(256, '\xFF');
            s.send("5\r");
            break;
        case 3: {  // Type select: the buffer becomes the type's size in 00h
            // One-byte types only: the next run starts with the 24C02 and sends no "T", so the
            // box must stay in that mode.
            static const std::vector<std::pair<char, std::size_t>> types{{'1', 16}, {'4', 512}, {'6', 2048}};
            const auto& [key, size] = types[random() % types.size()];
            made = std::string(size, '\0');
            s.send("T\r");
            ASSERT_TRUE(s.wait_for_text("Type select (ESC=Cancel)"));
            s.send(std::string(1, key));
            break;
        }
        }
        // The moment of the kill, not a wait for the screen.
        s.pump_for(std::chrono::milliseconds(random() % longest_ms));
        s.kill(SIGKILL);
        const auto status = s.wait_exit();
        ASSERT_TRUE(status.has_value());
        if (!folder.temporaries().empty()) ++kills_with_temporary;

        const std::string now = folder.read(buffer_name);
        if (now != buffer && now != made)
            violations.push_back("run " + std::to_string(run) + ": " + loss(now, buffer, made));
        buffer = now;
    }
    for (const std::string& v : violations) ADD_FAILURE() << v;
    RecordProperty("kills_that_left_a_temporary", kills_with_temporary);

    const std::string outcome = violations.empty() ? "the buffer file was the old or the new whole file every time; "
                                                     "the next start removed every temporary left"
                                                   : std::to_string(violations.size()) + " runs went wrong";
    EXPECT_TRUE(matches_document({kill_fault, kill_injection, outcome, violations.empty() ? "nothing" : "see the test"},
                                 document));
}

// A second run started in the same folder clears away the temporaries of killed runs, but
// not the one that a live run is still writing.
const char* const second_run_fault = "A second run in the same folder";
const char* const second_run_injection = "cobaltine started beside a Read (24C08, wire timing) in progress";
const bool second_run_registered = (tried_faults().emplace_back(second_run_fault, second_run_injection), true);

TEST(Reliability, SecondRunLeavesTheTemporaryOfALiveRunAlone) {
    Folder folder;
    const std::string chip = counting(1024, 0x40);
    folder.write("chip.img", chip);
    BoxServerProcess box("timing=wire,chip=24c08,image=" + folder.file("chip.img"));
    PtySession first(cobaltine_in(folder.path(), box.slave_path(), "none"));
    ASSERT_TRUE(first.wait_until("the menu", at_menu));
    select_type(first, '5', "24C08");  // a Read of a few seconds
    const std::string old_buffer = folder.read(buffer_name);
    first.send("R\r");
    ASSERT_TRUE(first.wait_until("the read under way", counter_past(0x20)));
    {
        PtySession second(cobaltine_in(folder.path(), "none", "none"));
        ASSERT_TRUE(second.wait_until("the second run's menu", at_menu));
        second.send("q\r");
        ASSERT_TRUE(second.wait_exit());
    }
    ASSERT_TRUE(first.wait_until(
        "the end of the read", [](const PtySession& p) { return !outcome_word(p).empty() || !failure_text(p).empty(); },
        30s));
    std::string outcome = failure_text(first).empty() ? "the first run's Read ended \"" + outcome_word(first) + "\""
                                                      : "the first run ended with \"" + failure_text(first) + "\"";
    first.send(" q\r");
    outcome += ", " + ending(first, first.wait_exit());
    EXPECT_TRUE(matches_document(
        {second_run_fault, second_run_injection, outcome, loss(folder.read(buffer_name), old_buffer, chip)}, document));
}

// ---------------------------------------------------------------------------------------
// A full disk: the program's files may not grow past 100 bytes (RLIMIT_FSIZE, set on the
// running program), so the write of a 256-byte file fails with EFBIG.

struct DiskFull {
    const char* injection;
    std::string keys;
    const char* file;  // the file being written
};

const char* const disk_full_fault = "The disk is full";

const std::vector<DiskFull>& disk_full_cases() {
    static const std::vector<DiskFull> cases{
        {"file size limit of 100 bytes, then Clear (24C02)", "5\r", "_BUFFER.$$$"},
        {"file size limit of 100 bytes, then Read (24C02)", "R\r", "_BUFFER.$$$"},
        {"file size limit of 100 bytes, then Save over an older file", "3\rimage.bin\r", "image.bin"},
    };
    return cases;
}

const bool disk_full_registered = [] {
    for (const DiskFull& c : disk_full_cases()) tried_faults().emplace_back(disk_full_fault, c.injection);
    return true;
}();

TEST(Reliability, DiskFullIsReportedAndTheOldFilesAreWhole) {
    for (const DiskFull& c : disk_full_cases()) {
        SCOPED_TRACE(c.injection);
        Folder folder;
        const std::string old_buffer = counting(256, 0x11);
        const std::string old_image = counting(300, 0x22);
        folder.write(buffer_name, old_buffer);
        folder.write("image.bin", old_image);
        BoxServerProcess box("timing=fast");
        PtySession s(cobaltine_in(folder.path(), box.slave_path(), "none"));
        ASSERT_TRUE(s.wait_until("the menu", at_menu));
        // Set on the program itself, not inherited from the test: the limit's signal is the
        // program's to handle.
        const rlimit limit{.rlim_cur = 100, .rlim_max = RLIM_INFINITY};
        ASSERT_EQ(::prlimit(s.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
        s.send(c.keys);
        std::string outcome = report_and_ending(s);  // the run has ended: now the folder
        outcome += ", " + temporaries_left(folder);
        std::string lost = loss(folder.read(buffer_name), old_buffer);
        if (c.file != buffer_name) {
            const std::string file_lost = loss(folder.read(c.file), old_image, {}, c.file);
            lost = lost == loss(old_buffer, old_buffer) && file_lost == loss(old_image, old_image, {}, c.file)
                       ? "nothing: the old buffer and the old " + std::string(c.file) + " are whole"
                       : lost + "; " + file_lost;
        }
        EXPECT_TRUE(matches_document({disk_full_fault, c.injection, outcome, lost}, document));
    }
}

// ---------------------------------------------------------------------------------------
// SIGTERM, SIGHUP and SIGINT end the program cleanly wherever it is.

struct SignalPlace {
    const char* injection;
    std::string before;
    std::function<bool(const PtySession&)> ready;
    bool big_device;  // select the 24C256 first
};

const char* const signal_fault = "SIGTERM, SIGHUP or SIGINT";

const std::vector<SignalPlace>& signal_places() {
    static const std::vector<SignalPlace> places{
        {"kill(2) at the menu", "", at_menu, false},
        {"kill(2) in the type dialog", "T\r",
         [](const PtySession& p) { return p.contains("Type select (ESC=Cancel)"); }, false},
        {"kill(2) in the port dialog", "C\r", [](const PtySession& p) { return p.contains("Available ports"); }, false},
        {"kill(2) during a Read of a 24C256 (wire timing)", "R\r", counter_past(0x20), true},
    };
    return places;
}

const bool signals_registered = [] {
    for (const SignalPlace& p : signal_places()) tried_faults().emplace_back(signal_fault, p.injection);
    return true;
}();

TEST(Reliability, TerminatingSignalsEndTheRunWithEverythingGivenBack) {
    for (const SignalPlace& place : signal_places()) {
        SCOPED_TRACE(place.injection);
        std::set<std::string> outcomes, losses;
        for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(signal_number);
            Folder folder;
            folder.write(buffer_name, counting(256, 0x11));
            BoxServerProcess box(place.big_device ? "timing=wire,chip=24c256" : "timing=wire");
            const termios port_before = port_modes(box.slave_path());
            PtySession s(cobaltine_in(folder.path(), box.slave_path(), "none"));
            ASSERT_TRUE(s.wait_until("the menu", at_menu));
            if (place.big_device) select_type(s, '0', "24C256");
            const std::string old_buffer = folder.read(buffer_name);
            s.send(place.before);
            ASSERT_TRUE(s.wait_until("the place", place.ready));
            s.kill(signal_number);

            const auto status = s.wait_exit();
            std::string outcome = ending(s, status);
            if (status && status->exited && status->code == 128 + signal_number)
                outcome = "exit 128 + the signal's number" + outcome.substr(outcome.find(','));
            outcome += ", " + port_after(box.slave_path(), port_before) + ", " + temporaries_left(folder);
            outcomes.insert(outcome);
            losses.insert(loss(folder.read(buffer_name), old_buffer));
        }
        auto joined = [](const std::set<std::string>& texts) {
            std::string all;
            for (const std::string& t : texts) all += (all.empty() ? "" : " / ") + t;
            return all;
        };
        EXPECT_TRUE(matches_document({signal_fault, place.injection, joined(outcomes), joined(losses)}, document));
    }
}

// ---------------------------------------------------------------------------------------
// A serial port that another program holds (flock on the pty slave): a clear failure, and
// nothing goes out on it.

struct HeldPort {
    const char* injection;
    bool from_dialog;  // COM1 free and working, COM2 held and looked at in the port dialog
    bool lock_file;    // held by a live lock file, else by flock
};

const char* const held_port_fault = "The serial port is held by another program";

const std::vector<HeldPort>& held_port_cases() {
    static const std::vector<HeldPort> cases{
        {"flock(LOCK_EX) on the pty slave of COM1 at start-up", false, false},
        {"flock(LOCK_EX) on the pty slave of COM2, chosen in the port dialog", true, false},
        {"a lock file LCK..NAME of a running process for COM1 at start-up", false, true},
        {"a lock file LCK..NAME of a running process for COM2, chosen in the port dialog", true, true},
    };
    return cases;
}

const bool held_port_registered = [] {
    for (const HeldPort& c : held_port_cases()) tried_faults().emplace_back(held_port_fault, c.injection);
    return true;
}();

// The port dialog's row of a port: "N. COMn" when it can be chosen, the bare name when not.
std::string dialog_entry(const PtySession& p, int com) {
    const std::string name = "COM" + std::to_string(com);
    for (int row = 16; row <= 17; ++row) {
        const std::string text = p.row_text(row);
        if (text.find(std::to_string(com) + ". " + name) != std::string::npos) return "selectable";
        if (text.find("    " + name) != std::string::npos) return "listed, not selectable";
    }
    return "not listed";
}

// A port in use by another program is there but cannot be chosen, like a port without a box:
// the program goes on, and nothing reaches the port.
TEST(Reliability, HeldPortIsListedButNotSelectableAndNothingIsSentOnIt) {
    for (const HeldPort& c : held_port_cases()) {
        SCOPED_TRACE(c.injection);
        Folder folder;
        const std::string old_buffer = counting(256, 0x11);
        folder.write(buffer_name, old_buffer);
        BoxServerProcess held_box("timing=fast,log=" + folder.file("held.log"));
        BoxServerProcess free_box("timing=fast");
        const int holder = ::open(held_box.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        const std::string lock_file = lock_file_path(held_box.slave_path());
        if (c.lock_file) {
            std::ofstream(lock_file) << "         1\n";  // init runs for as long as the machine does
        } else {
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        const int held_com = c.from_dialog ? 2 : 1;

        PtySession s(c.from_dialog ? cobaltine_in(folder.path(), free_box.slave_path(), held_box.slave_path())
                                   : cobaltine_in(folder.path(), held_box.slave_path(), "none"));
        std::string outcome;
        if (s.wait_until("the menu", at_menu)) {
            const bool warning = s.row_text(20).starts_with("Warning: Port not open");
            s.send("C\r");
            s.wait_until("the held port in the dialog",
                         [&](const PtySession& p) { return dialog_entry(p, held_com) != "not listed"; });
            outcome = "the menu" + std::string(warning ? " with the port warning" : "") + ", in the port dialog " +
                      dialog_entry(s, held_com);
            s.send(std::to_string(held_com));  // not taken
            s.send("\x1B");
            s.wait_until("the menu again", at_menu);
            s.send("q\r");
            outcome += "; Q: " + ending(s, s.wait_exit());
        } else {
            outcome = report_and_ending(s);
        }
        const std::string log = folder.read("held.log");
        outcome += log.empty() ? ", nothing sent on the held port" : ", bytes sent on the held port";
        ::close(holder);
        if (c.lock_file) {
            EXPECT_TRUE(std::filesystem::exists(lock_file));  // another's lock is left alone
            std::filesystem::remove(lock_file);
        }
        const std::string lost = loss(folder.read(buffer_name), old_buffer);
        EXPECT_TRUE(matches_document({held_port_fault, c.injection, outcome, lost}, document));
    }
}

// ---------------------------------------------------------------------------------------

TEST(Reliability, DocumentListsExactlyTheFaultsTheseTestsTry) {
    std::vector<std::pair<std::string, std::string>> documented;
    for (const FaultRow& row : testing::documented_faults(document)) documented.emplace_back(row.fault, row.injection);
    EXPECT_EQ(documented, tried_faults());
}

}  // namespace
}  // namespace cobaltine::e2e
