// The termios link's one-read answer: what a wait finds is taken without looking at the
// device twice, yet nothing that is waiting is left behind; and a reply of known length is
// taken whole however it trickles in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "services/tty_serial_port.hpp"

namespace cobaltine {
namespace {

using namespace std::chrono_literals;

constexpr auto give_up = 5s;  // only a guard against a hang

// The far end of the link: a pty master written by the test.
class Peer {
public:
    Peer() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_path_ = ::ptsname(master_);
    }
    ~Peer() { ::close(master_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    const std::string& slave_path() const { return slave_path_; }
    void write(const std::string& bytes) {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("pty master write failed");
    }

private:
    int master_;
    std::string slave_path_;
};

class TtyTakeWaiting : public ::testing::Test {
protected:
    void SetUp() override {
        port = TtySerialPort::open(peer.slave_path(), parse_link_settings(":9600,N,8,1,DS100"), clock);
    }

    // Until the device itself holds input (the kernel passes it on in the background).
    void until_device_readable() {
        pollfd p{.fd = port->device()->fd(), .events = POLLIN, .revents = 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
    }

    Peer peer;
    SteadyClock clock;
    std::unique_ptr<TtySerialPort> port;
};

TEST_F(TtyTakeWaiting, EverythingWaitingWhenTheWaitEndsComesInOneTake) {
    peer.write(
        "ab\xFF"
        "c");  // FFh arrives doubled and is unescaped
    EXPECT_EQ(port->take_waiting(clock.now() + give_up),
              "ab\xFF"
              "c");
    EXPECT_EQ(port->bytes_waiting(), 0u);
}

TEST_F(TtyTakeWaiting, BytesAlreadyQueuedAreJoinedByWhatTheDeviceHolds) {
    peer.write("a");
    ASSERT_TRUE(port->wait_for_byte(clock.now() + give_up));  // "a" is in the link's queue
    peer.write("bc");
    until_device_readable();
    EXPECT_EQ(port->take_waiting(clock.now() + give_up), "abc");
}

TEST_F(TtyTakeWaiting, NothingBeforeTheDeadlineGivesNothing) { EXPECT_EQ(port->take_waiting(clock.now() + 20ms), ""); }

TEST_F(TtyTakeWaiting, AnOverflowBehindAFullQueueIsReportedByTheTake) {
    peer.write(std::string(512, 'x'));
    while (port->bytes_waiting() < 512) ASSERT_TRUE(port->wait_for_byte(clock.now() + give_up));
    peer.write("y");
    until_device_readable();
    std::string text;
    try {
        port->take_waiting(clock.now() + give_up);
    } catch (const Failure& f) {
        text = f.text();
    }
    EXPECT_EQ(text, "Communication-buffer overflow");
}

// A reply whose length is known is taken whole however its writer cuts it, at any line rate:
// the waits between the looks lose, reorder or double nothing (FFh arrives doubled).
TEST_F(TtyTakeWaiting, AnExpectedReplyWrittenByteByByteComesWhole) {
    struct Case {
        std::uint32_t rate;
        std::size_t count;
    };
    const Case cases[] = {{9600, 24}, {250000, 262}, {1000000, 262}};
    for (const Case& c : cases) {
        ASSERT_TRUE(port->set_line_rate(c.rate)) << c.rate;
        std::string reply;
        for (std::size_t i = 0; i < c.count; ++i) reply += static_cast<char>((i * 37 + 0xFF) % 256);
        std::thread writer([&] {
            for (const char byte : reply) peer.write(std::string(1, byte));
        });
        const std::string got = port->take_expected(reply.size(), clock.now() + give_up);
        writer.join();
        EXPECT_EQ(got, reply) << c.rate;
    }
}

TEST_F(TtyTakeWaiting, AnExpectedReplyCutShortEndsAtTheDeadlineWithWhatCame) {
    EXPECT_EQ(port->take_expected(6, clock.now() + 20ms), "");
    peer.write("r\x01");
    EXPECT_EQ(port->take_expected(6, clock.now() + 50ms), "r\x01");
    peer.write("abcdefgh");  // more than expected: all of it, nothing held back
    until_device_readable();
    EXPECT_EQ(port->take_expected(2, clock.now() + give_up), "abcdefgh");
}

}  // namespace
}  // namespace cobaltine
