#include "box_log_replay.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "process_stats.hpp"
#include "services/clock.hpp"
#include "services/link_settings.hpp"
#include "sim/chip_model.hpp"
#include "sim/sim_box.hpp"

namespace cobaltine::bench {

namespace {

constexpr double seconds_per_byte = 10.0 / 9600;
constexpr int answer_limit_ms = 300;

std::string hex_bytes(const std::string& text) {
    std::string bytes;
    std::istringstream in(text);
    for (std::string pair; in >> pair;) bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    return bytes;
}

[[noreturn]] void fail_system(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

class RawTerminal {
public:
    explicit RawTerminal(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
        if (fd_ < 0) fail_system("open " + path);
        termios modes{};
        if (::tcgetattr(fd_, &modes) != 0) fail_system("tcgetattr " + path);
        ::cfmakeraw(&modes);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &modes) != 0) fail_system("tcsetattr " + path);
        ::tcflush(fd_, TCIOFLUSH);
    }
    ~RawTerminal() { ::close(fd_); }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::vector<LogEntry> parse_box_log(const std::string& text) {
    std::vector<LogEntry> log;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        const std::size_t arrow = line.find(" -> ");
        if (space == std::string::npos || arrow == std::string::npos) continue;
        LogEntry entry;
        entry.at = Seconds(std::stod(line.substr(0, space)));
        entry.in = hex_bytes(line.substr(space + 1, arrow - space - 1));
        const std::string answered = line.substr(arrow + 4);
        if (answered != "-") entry.out = hex_bytes(answered);
        log.push_back(std::move(entry));
    }
    return log;
}

std::vector<LogEntry> read_box_log(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the box log " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parse_box_log(text.str());
}

WireTime wire_time(const std::vector<LogEntry>& log, std::size_t first, std::size_t last) {
    WireTime t;
    for (std::size_t i = first; i < last; ++i) {
        t.bytes_in += log[i].in.size();
        t.bytes_out += log[i].out.size();
        if (log[i].in.size() >= 3 && log[i].in[0] == 'W') ++t.writes;
    }
    t.bytes_time = Seconds(static_cast<double>(t.bytes_in + t.bytes_out) * seconds_per_byte);
    t.write_cycles = static_cast<double>(t.writes) * Seconds(sim::write_cycle_time);
    return t;
}

Seconds virtual_replay(const std::string& box_options, const std::vector<LogEntry>& log, std::size_t first,
                       std::size_t last) {
    VirtualClock clock;
    sim::SimBox box(box_options, clock);
    auto port = box.open(LinkSettings{});
    Instant started{};
    for (std::size_t i = 0; i < last; ++i) {
        if (i == first) started = clock.now();
        port->send(log[i].in);
        if (!log[i].out.empty()) port->read_bytes(log[i].out.size());
    }
    return Seconds(clock.now() - started);
}

ReplayResult pty_replay(const std::string& path, const std::vector<LogEntry>& log, std::size_t first,
                        std::size_t last) {
    RawTerminal line(path);
    ReplayResult result;
    char answer[64];
    const ProcessSample before = sample_process(::getpid());
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = first; i < last; ++i) {
        const std::string& command = log[i].in;
        if (::write(line.fd(), command.data(), command.size()) != static_cast<ssize_t>(command.size()))
            fail_system("write to " + path);
        std::size_t wanted = log[i].out.size();
        while (wanted > 0) {
            pollfd watch{line.fd(), POLLIN, 0};
            const int ready = ::poll(&watch, 1, answer_limit_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                ++result.missing;
                break;
            }
            const ssize_t got = ::read(line.fd(), answer, std::min(wanted, sizeof answer));
            if (got <= 0) fail_system("read from " + path);
            wanted -= static_cast<std::size_t>(got);
        }
    }
    result.elapsed = std::chrono::steady_clock::now() - started;
    const ProcessSample after = sample_process(::getpid());
    result.on_cpu = after.on_cpu - before.on_cpu;
    result.wakeups = after.voluntary_switches - before.voluntary_switches;
    return result;
}

}  // namespace cobaltine::bench
