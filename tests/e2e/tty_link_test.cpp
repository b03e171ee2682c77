// The termios link against a pseudo-terminal whose master side the test plays itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/link_basics.hpp"
#include "app/port_map.hpp"
#include "app/session.hpp"
#include "app/startup.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "services/port_lock_file.hpp"
#include "services/port_registers.hpp"
#include "services/signals.hpp"
#include "services/tty_serial_port.hpp"
#include "support/box_server.hpp"
#include "support/log_line.hpp"
#include "support/mapped_session.hpp"
#include "support/scripted_terminal.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine {
namespace {

using testing::sent;

using namespace std::chrono_literals;

// Only a guard against a hang: no expectation depends on it.
constexpr auto give_up = 5s;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The far end of the link: a pty master.
class PtyPeer {
public:
    PtyPeer() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (master_.get() < 0 || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_path_ = ::ptsname(master_.get());
    }

    const std::string& slave_path() const { return slave_path_; }
    void hang_up() { master_.reset(); }

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else {
                pollfd p{.fd = master_.get(), .events = POLLOUT, .revents = 0};
                if (::poll(&p, 1, 5000) != 1) throw std::runtime_error("pty master not writable");
            }
        }
    }

    // Reads until n bytes came or the guard ran out.
    std::string read(std::size_t n) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + give_up;
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{.fd = master_.get(), .events = POLLIN, .revents = 0};
            if (::poll(&p, 1, 100) != 1) continue;
            char chunk[512];
            const ssize_t r = ::read(master_.get(), chunk, sizeof chunk);
            if (r > 0) got.append(chunk, static_cast<std::size_t>(r));
        }
        return got;
    }

    // What is there now, without waiting.
    std::string read_now() {
        char chunk[512];
        const ssize_t r = ::read(master_.get(), chunk, sizeof chunk);
        return r > 0 ? std::string(chunk, static_cast<std::size_t>(r)) : std::string();
    }

    // Whether any descriptor of the slave side is open: the master shows a hang-up otherwise.
    bool slave_open() const {
        pollfd p{.fd = master_.get(), .events = POLLIN, .revents = 0};
        ::poll(&p, 1, 0);
        return (p.revents & POLLHUP) == 0;
    }

private:
    Fd master_;
    std::string slave_path_;
};

termios modes_of(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios t{};
    ::tcgetattr(fd.get(), &t);
    return t;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// Runs the call and returns the failure it threw ("" when none).
std::string failure_of(const std::function<void()>& call, std::string* place = nullptr) {
    try {
        call();
    } catch (const Failure& f) {
        if (place) *place = f.place();
        return f.text();
    }
    return "";
}

// Collects n bytes through the link's own waits, reading as they come.
std::string receive(SerialPort& port, Clock& clock, std::size_t n) {
    std::string got;
    while (got.size() < n && port.wait_for_byte(clock.now() + give_up))
        got += port.read_bytes(std::min(n - got.size(), port.bytes_waiting()));
    return got;
}

class TtyLink : public ::testing::Test {
protected:
    std::unique_ptr<TtySerialPort> open_link(std::string_view settings = ":9600,N,8,1,DS100") {
        return TtySerialPort::open(peer.slave_path(), parse_link_settings(settings), clock);
    }

    PtyPeer peer;
    SteadyClock clock;
};

TEST_F(TtyLink, EveryByteValuePassesUnalteredBothWays) {
    auto port = open_link();
    std::string descending, ascending;
    for (int v = 0; v < 256; ++v) {
        descending += static_cast<char>(255 - v);
        ascending += static_cast<char>(v);
    }
    // Each piece fits the receive queue; FFh is doubled on the way in and 00h follows it.
    for (const std::string& data :
         {std::string("\x00\x0D\x0A\x1A\x11\x13\xFF\xFF\x00\xFF\x00\x00", 12), descending, ascending}) {
        peer.write(data);
        EXPECT_EQ(receive(*port, clock, data.size()), data);
        port->send(data);
        EXPECT_EQ(peer.read(data.size()), data);
    }
}

TEST_F(TtyLink, PseudoTerminalIsAThreeWireLink) {
    TtyPortHardware hardware(peer.slave_path(), clock);
    struct OnePort final : PortProvider {
        PortHardware* com1 = nullptr;
        std::unique_ptr<SerialPort> open(int, const LinkSettings&) override { return nullptr; }
        PortHardware* hardware(int com) override { return com == 1 ? com1 : nullptr; }
    } ports;
    ports.com1 = &hardware;
    EmulatedIoPorts io(ports);

    auto probe = [&] {
        io.write(0x3FF, 0x55);
        if (io.read(0x3FF) != 0x55) return -1;
        io.write(0x3FF, 0xAA);
        if (io.read(0x3FF) != 0xAA) return -1;
        io.write(0x3FC, 0x0B);
        return static_cast<int>(io.read(0x3FE));
    };
    EXPECT_TRUE(hardware.controller_present());
    EXPECT_EQ(probe(), 0x33);  // first status read: CTS and DSR came on
    EXPECT_EQ(io.read(0x3FE), 0x30);

    // The same while the link is open on it: its own descriptor is used.
    auto port = hardware.open(parse_link_settings(":9600,N,8,1,DS100"));
    EXPECT_TRUE(hardware.controller_present());
    EXPECT_EQ(probe(), 0x30);
    EXPECT_EQ(peer.read_now(), "");  // probing sends nothing on the line
}

// A driver with hang-up on close drops DTR on the last close, so the probe's looks share one
// descriptor, kept until the link has opened on the device.
TEST_F(TtyLink, TheProbeKeepsOneDescriptorOpenUntilTheLinkOpens) {
    { Fd touch(::open(peer.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)); }
    ASSERT_FALSE(peer.slave_open());
    TtyPortHardware hardware(peer.slave_path(), clock);
    EXPECT_TRUE(hardware.controller_present());
    EXPECT_TRUE(peer.slave_open());
    hardware.set_modem_control(true, true);
    hardware.modem_lines();
    EXPECT_TRUE(peer.slave_open());  // never closed between the looks

    auto port = hardware.open(parse_link_settings(":9600,N,8,1,DS100"));
    hardware.modem_lines();  // through the link's descriptor
    port->close();
    EXPECT_FALSE(peer.slave_open());  // the probe's descriptor went when the link opened
}

TEST_F(TtyLink, APortTakenAfterTheProbesFirstLookShowsAsInUse) {
    TtyPortHardware hardware(peer.slave_path(), clock);
    ASSERT_TRUE(hardware.modem_lines().dsr);  // the probe's descriptor is kept from here on
    Fd other(::open(peer.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);  // another program takes the port
    EXPECT_TRUE(hardware.controller_present());
    const ModemLines lines = hardware.modem_lines();
    EXPECT_FALSE(lines.cts || lines.dsr);  // in use: no box to be seen
    other.reset();
    EXPECT_TRUE(hardware.modem_lines().dsr);
}

TEST_F(TtyLink, ProbeSeesNoControllerWhereNoTtyIs) {
    const TempDir dir("cobaltine-not-a-tty");
    dir.write("plain", "x");
    const std::string plain_file = dir.file("plain");
    for (const std::string& path : {plain_file, std::string("/dev/cobaltine-no-such-port")}) {
        TtyPortHardware hardware(path, clock);
        EXPECT_FALSE(hardware.controller_present()) << path;
        const ModemLines lines = hardware.modem_lines();
        EXPECT_FALSE(lines.cts || lines.dsr || lines.ri || lines.dcd) << path;
        EXPECT_EQ(failure_of([&] { hardware.open(LinkSettings{}); }), "Device unavailable") << path;
    }
}

TEST_F(TtyLink, PortHeldByAnotherProgramIsRefusedAndLeftAlone) {
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(peer.slave_path().c_str(), O_RDWR | O_NOCTTY);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = ::write(ready[1], &ok, 1);
        char go;
        [[maybe_unused]] ssize_t r = ::read(done[0], &go, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    const termios before = modes_of(peer.slave_path());
    std::string place;
    EXPECT_EQ(failure_of([&] { open_link(); }, &place), "Permission denied");
    EXPECT_NE(place.find("in use"), std::string::npos) << place;
    EXPECT_TRUE(same_modes(before, modes_of(peer.slave_path())));
    EXPECT_EQ(peer.read_now(), "");

    [[maybe_unused]] ssize_t w = ::write(done[1], "x", 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);

    EXPECT_NO_THROW(open_link());  // free again once the holder has gone
}

// The lock folder of one test: set for the test's span, the one before restored after.
class LockFolder {
public:
    explicit LockFolder(const std::string& folder) {
        if (const char* old = std::getenv(lock_folder_variable)) saved_ = old;
        ::setenv(lock_folder_variable, folder.c_str(), 1);
    }
    ~LockFolder() {
        if (saved_) ::setenv(lock_folder_variable, saved_->c_str(), 1);
        else ::unsetenv(lock_folder_variable);
    }
    LockFolder(const LockFolder&) = delete;
    LockFolder& operator=(const LockFolder&) = delete;

private:
    std::optional<std::string> saved_;
};

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

pid_t a_pid_that_has_ended() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(TtyLink, LockFileIsMadeTakenOverWhenStaleAndHonouredWhenLive) {
    const TempDir folder("cobaltine-locks");
    const LockFolder lock_folder_set(folder.str());
    const std::string lock = lock_file_path(peer.slave_path());
    EXPECT_EQ(lock.substr(0, folder.str().size() + 10), folder.str() + "/LCK..pts_");
    char own[16];
    std::snprintf(own, sizeof own, "%10d\n", static_cast<int>(::getpid()));

    auto port = open_link();
    EXPECT_EQ(read_text(lock), own);
    port->close();
    EXPECT_FALSE(std::filesystem::exists(lock));

    std::ofstream(lock) << std::to_string(a_pid_that_has_ended()) << "\n";
    port = open_link();
    EXPECT_EQ(read_text(lock), own);  // the stale lock was taken over
    port->close();

    std::ofstream(lock) << "         1\n";  // a process that runs
    std::string place;
    EXPECT_EQ(failure_of([&] { open_link(); }, &place), "Permission denied");
    EXPECT_NE(place.find("in use"), std::string::npos) << place;
    EXPECT_EQ(read_text(lock), "         1\n");
    TtyPortHardware hardware(peer.slave_path(), clock);
    EXPECT_TRUE(hardware.controller_present());  // there, but its lines are not looked at
    const ModemLines lines = hardware.modem_lines();
    EXPECT_FALSE(lines.cts || lines.dsr || lines.ri || lines.dcd);
    EXPECT_EQ(peer.read_now(), "");
}

// Runs the check as an ordinary user and returns what it found ("" when all held): as root
// in a child that has become nobody, otherwise in this process, which is one already.
std::string as_ordinary_user(const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(report[0]);
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
                             ::geteuid() == uid && ::setuid(0) != 0;  // and root cannot come back
        const std::string found = dropped ? check() : "root was not given up";
        [[maybe_unused]] const ssize_t w = ::write(report[1], found.data(), found.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string found;
    char chunk[256];
    for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) found.append(chunk, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) found += " (the child did not end normally)";
    return found;
}

// An ordinary user may not signal another user's process: kill(pid, 0) fails with EPERM, and
// that process runs all the same. Root never gets EPERM, so the case runs as nobody, against
// a lock file naming this test's process (root's) or, run as an ordinary user, PID 1.
TEST_F(TtyLink, LockFileOfAnotherUsersLiveProcessIsHonouredForAnOrdinaryUser) {
    const TempDir folder("cobaltine-locks");
    const LockFolder lock_folder_set(folder.str());
    const std::string lock = lock_file_path(peer.slave_path());
    char owner[16];
    std::snprintf(owner, sizeof owner, "%10d\n", static_cast<int>(::geteuid() == 0 ? ::getpid() : 1));
    std::ofstream(lock) << owner;
    // The folder open to nobody (as a lock folder shared by a group is to its members) and so
    // the port: only the lock's owner, seen as running, can keep it out.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(lock, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    ASSERT_EQ(::chmod(peer.slave_path().c_str(), 0666), 0);

    const std::string found = as_ordinary_user([&]() -> std::string {
        std::string place;
        const std::string failure = failure_of([&] { open_link(); }, &place);
        if (failure != "Permission denied" || place.find("in use") == std::string::npos)
            return "the port was not refused as in use: \"" + failure + "\" at " + place;
        if (read_text(lock) != owner) return "the lock file changed: " + read_text(lock);
        return "";
    });
    EXPECT_EQ(found, "");
    EXPECT_EQ(read_text(lock), owner);
    EXPECT_EQ(peer.read_now(), "");
}

TEST_F(TtyLink, WithoutALockFolderThePortStillOpens) {
    const TempDir folder("cobaltine-locks");
    const LockFolder lock_folder_set(folder.file("missing"));
    auto port = open_link();
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
    port->close();
}

TEST_F(TtyLink, CloseRestoresTheModesAndReleasesThePort) {
    Fd keep_open(::open(peer.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));  // modes live while open
    const termios before = modes_of(peer.slave_path());
    auto port = open_link();
    const termios during = modes_of(peer.slave_path());
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(during.c_iflag & (INPCK | PARMRK | IXON | ICRNL), static_cast<tcflag_t>(INPCK | PARMRK));
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetispeed(&during), static_cast<speed_t>(B9600));
    // 8N1 in fact: eight data bits, no parity, one stop bit.
    EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), static_cast<tcflag_t>(CS8));

    port->close();
    EXPECT_TRUE(same_modes(before, modes_of(peer.slave_path())));
    EXPECT_NO_THROW(port->close());
    auto again = open_link();  // the lock went with the close
    EXPECT_EQ(failure_of([&] { port->send("N"); }), "Bad file name or number");
}

TEST_F(TtyLink, MoreThanTheQueueUnreadIsAnOverflowAtTheNextRead) {
    auto port = open_link();
    std::string burst;
    for (int i = 0; i < 600; ++i) burst += static_cast<char>(i % 200);
    peer.write(burst.substr(0, 512));
    while (port->bytes_waiting() < 512) ASSERT_TRUE(port->wait_for_byte(clock.now() + give_up));

    // The queue is full; the rest waits in the device until the next look drops it.
    peer.write(burst.substr(512));
    pollfd p{.fd = port->device()->fd(), .events = POLLIN, .revents = 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(port->bytes_waiting(), 512u);

    EXPECT_EQ(failure_of([&] { port->read_bytes(1); }), "Communication-buffer overflow");
    EXPECT_EQ(port->read_bytes(512), burst.substr(0, 512));  // what the queue held is intact
}

TEST_F(TtyLink, HangUpIsAnIoErrorOnReadAndSend) {
    auto port = open_link();
    peer.hang_up();
    EXPECT_FALSE(port->wait_for_byte(clock.now() + 20ms));
    EXPECT_EQ(port->bytes_waiting(), 0u);  // looking never fails
    EXPECT_EQ(failure_of([&] { port->read_bytes(1); }), "Device I/O error");
    EXPECT_EQ(failure_of([&] { port->send("N"); }), "Device I/O error");
    EXPECT_NO_THROW(port->close());
}

TEST_F(TtyLink, TerminatingSignalEndsAWait) {
    EXPECT_EXIT(
        {
            install_termination_handlers();
            auto port = open_link();
            ::raise(SIGTERM);
            try {
                port->wait_for_byte(clock.now() + 60s);
            } catch (const Terminated& t) {
                std::_Exit(t.signal_number() == SIGTERM ? 3 : 4);
            }
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(3), "");
}

// The whole link as main() wires it, with COM1 mapped to the box emulator's pseudo-terminal:
// the probe, the opening and every command through the real termios path.
class BoxOverTty : public ::testing::Test {
protected:
    std::string log_path() const { return dir_.file("box.log"); }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::ifstream in(log_path());
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }

    // The session on the steady clock, COM1 on the box's terminal and nothing on COM2.
    struct Wired : MappedSession<SteadyClock> {
        explicit Wired(const std::string& com1)
            : MappedSession(environment_of({{"COBALTINE_COM1", com1}, {"COBALTINE_COM2", "none"}})) {}
    };

    TempDir dir_{"cobaltine-tty"};
};

TEST_F(BoxOverTty, EveryCommandRoundTrips) {
    testing::BoxServerProcess box("chip=24c16,version=V1.5,timing=wire,log=" + log_path());
    Wired w(box.slave_path());
    Session& s = w.session;

    // Start-up probes COM1 (a pseudo-terminal shows CTS and DSR on), opens it, asks "F" and
    // sends the mode of the type on screen.
    StartUp(s);
    ASSERT_EQ(s.state.port_name, "COM1");
    ASSERT_EQ(s.state.port_state, PortState::open);
    EXPECT_EQ(s.state.firmware_version, "V1.5");

    SerialPort& link = w.channels.serial();
    auto exchange = [&](std::string_view bytes) {
        link.send(bytes);
        return ReceiveByte(s);
    };
    EXPECT_EQ(exchange("N"), 'N');
    link.send(std::string("T\x00", 2));
    link.send(std::string("C\xA0", 2));
    EXPECT_EQ(exchange(std::string("W\x05\x1A", 3)), 0x1A);
    EXPECT_EQ(exchange(std::string("R\x05", 2)), 0x1A);
    link.send(std::string("C\xAE", 2));  // block 7
    EXPECT_EQ(exchange(std::string("W\xFF\x00", 3)), 0x00);
    EXPECT_EQ(exchange(std::string("W\x00\xFF", 3)), 0xFF);
    EXPECT_EQ(exchange(std::string("R\xFF", 2)), 0x00);
    link.send(std::string("C\xA0", 2));
    EXPECT_EQ(exchange(std::string("R\xFF", 2)), 0xFF);  // block 0 was never written there
    w.channels.close_all();
    box.stop();

    const std::vector<std::string> expected{
        sent('F').answer("V1.5"),           sent('T', 0x00).no_answer(),  sent('N').answer('N'),
        sent('T', 0x00).no_answer(),        sent('C', 0xA0).no_answer(),  sent('W', 0x05, 0x1A).answer(0x1A),
        sent('R', 0x05).answer(0x1A),       sent('C', 0xAE).no_answer(),  sent('W', 0xFF, 0x00).answer(0x00),
        sent('W', 0x00, 0xFF).answer(0xFF), sent('R', 0xFF).answer(0x00), sent('C', 0xA0).no_answer(),
        sent('R', 0xFF).answer(0xFF)};
    EXPECT_EQ(log_lines(), expected);
}

TEST_F(BoxOverTty, TwoByteAddressesRoundTrip) {
    testing::BoxServerProcess box("chip=24c64,timing=fast,log=" + log_path());
    Wired w(box.slave_path());
    Session& s = w.session;
    OpenProgrammerLink(s, "COM1");
    SerialPort& link = w.channels.serial();
    link.send(std::string("T\x01", 2));
    link.send(std::string("W\x34\x12\x0D", 4));
    EXPECT_EQ(ReceiveByte(s), 0x0D);
    link.send(std::string("R\x34\x12", 3));
    EXPECT_EQ(ReceiveByte(s), 0x0D);
    link.send(std::string("R\x34\x13", 3));
    EXPECT_EQ(ReceiveByte(s), 0xFF);
    w.channels.close_all();
    box.stop();
    const std::vector<std::string> expected{sent('T', 0x01).no_answer(), sent('W', 0x34, 0x12, 0x0D).answer(0x0D),
                                            sent('R', 0x34, 0x12).answer(0x0D), sent('R', 0x34, 0x13).answer(0xFF)};
    EXPECT_EQ(log_lines(), expected);
}

}  // namespace
}  // namespace cobaltine
