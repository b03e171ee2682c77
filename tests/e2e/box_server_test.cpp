// cobaltine-box on its pseudo-terminal: what a program opening the terminal gets.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/box_server.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

// Reads until n bytes came, or a generous guard ran out (a hang must not stall the suite).
std::string read_answer(int fd, std::size_t n, std::chrono::milliseconds guard = std::chrono::seconds(10)) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 100) <= 0) continue;
        char chunk[64];
        const ssize_t r = ::read(fd, chunk, sizeof chunk);
        if (r > 0) got.append(chunk, static_cast<std::size_t>(r));
    }
    return got;
}

TEST(BoxServer, AnswersOnItsTerminalAndCleansUpOnSigterm) {
    const TempDir dir("cobaltine-box-e2e");
    const auto link = dir.path() / "com1";
    const auto log = dir.path() / "box.log";
    BoxServerProcess box("chip=24c16,version=2.5,log=" + log.string(), link.string());
    ASSERT_EQ(std::filesystem::read_symlink(link), box.slave_path());

    for (int opening = 0; opening < 2; ++opening) {  // the line survives closing and reopening
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios modes{};
        ASSERT_EQ(::tcgetattr(fd, &modes), 0);
        EXPECT_EQ(modes.c_lflag & ECHO, 0u);  // raw before anyone configured it
        ASSERT_EQ(::write(fd, "F", 1), 1);
        EXPECT_EQ(read_answer(fd, 3), "2.5");
        ASSERT_EQ(::write(fd, "C\xAEW\xFF\x1A", 5), 5);
        EXPECT_EQ(read_answer(fd, 1), "\x1A");
        ::close(fd);
    }

    const int status = box.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    std::ifstream in(log);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find(" 46 -> 32 2E 35\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 57 FF 1A -> 1A\n"), std::string::npos) << text;
}

// The program's rate, as it sets it on the terminal, is the rate the box hears it at.
TEST(BoxServer, HearsTheRateTheProgramSetsOnTheTerminal) {
    BoxServerProcess box("fast");
    const int fd = ::open(box.slave_path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const auto set_rate = [fd](speed_t speed) {
        termios modes{};
        ASSERT_EQ(::tcgetattr(fd, &modes), 0);
        ::cfsetispeed(&modes, speed);
        ::cfsetospeed(&modes, speed);
        ASSERT_EQ(::tcsetattr(fd, TCSADRAIN, &modes), 0);
    };
    // r 00 00 01 and its reply on an erased chip, CRCs included.
    const std::string frame("r\0\0\1\xBF\x3C", 6);
    const std::string reply("r\0\0\1\xFF\x74\xC4", 7);
    ASSERT_EQ(::write(fd, "FX\3\0", 4), 4);
    EXPECT_EQ(read_answer(fd, 8), std::string("1.0X\3\0\xA2\x3C", 8));  // the whole enter and its CRC now
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), 6);
    EXPECT_EQ(read_answer(fd, 1, std::chrono::milliseconds(300)), "") << "sent at 9600 to a box at 1 Mbaud";
    set_rate(B1000000);
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), 6);
    EXPECT_EQ(read_answer(fd, reply.size()), reply);
    ::close(fd);
}

// --link of both box programs: a stale link of an earlier run is replaced, a file is never.
class BoxLink : public ::testing::TestWithParam<bool> {};

TEST_P(BoxLink, ReplacesAnOldLinkButNeverAFile) {
    const bool simulated = GetParam();
    if (simulated && !avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    const BoxProgram program = simulated ? avr_box() : emulator_box();
    const TempDir dir("cobaltine-box-link");
    const auto stale = dir.path() / "com1";
    std::filesystem::create_symlink(dir.path() / "gone", stale);
    {
        BoxServerProcess box(program, "chip=24c02", stale.string());
        EXPECT_EQ(std::filesystem::read_symlink(stale), box.slave_path());
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stale)));

    const auto file = dir.path() / "com2";
    std::ofstream(file) << "keep";
    EXPECT_THROW(BoxServerProcess(program, "chip=24c02", file.string()), std::runtime_error);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

INSTANTIATE_TEST_SUITE_P(Programs, BoxLink, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Simulated" : "Emulator"; });

}  // namespace
}  // namespace cobaltine::testing
