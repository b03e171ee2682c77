// cobaltine-noise-proxy: a noisy line between the program and a box, for tests. The program
// opens the proxy's pseudo-terminal as its port; the proxy opens the box's. It forwards the
// bytes both ways, sets the box's side to the line rate the program set on its side (the
// box hears the rate there), and makes the faults of its plan, each logged as it is made.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box/server/pseudo_terminal.hpp"
#include "box/server/terminal_link.hpp"
#include "box/server/termination.hpp"
#include "noise/fault_injector.hpp"
#include "noise/set_line_rate.hpp"
#include "wire/fast_link_wire.hpp"

namespace {

using namespace cobaltine;
using noise::Direction;
using Clock = std::chrono::steady_clock;

constexpr const char* usage_text =
    R"(Usage: cobaltine-noise-proxy --box PATH [--log FILE] [--echo] [--seed N] [FAULT]...

Opens the box's terminal PATH and a pseudo-terminal for the program, whose path is the first
line on stdout. Forwards the bytes both ways at the line rate the program sets, making the
FAULTs; each fault made is one line in FILE (and with --echo on stdout too):
SECONDS KIND dir= index= rate= [aim= nth= offset=] byte= ...

FAULT: KIND,key=value,...
  KIND        flip | drop | insert | duplicate | delay | cut | late
  at=N        the byte with index N in its direction (from 0)
  p=X         each byte with probability X
  aim=A       hello | enter | enter_answer | fallback | plain_w | plain_r |
              plain_w_answer | plain_r_answer (each has its direction)
  nth=K       the K-th occurrence of the aim (default 1)
  offset=O    the byte O bytes from the aimed part's first (default 0)
  dir=D       to_box (default) | to_program, for at= and p=
  count=N     N bytes in a row; for insert, N stray bytes
  rate=R      only bytes at line rate R
  mask=M      flip: the bits to invert (default one seeded bit)
  values=A;B  insert: the stray bytes (default seeded)
  ms=N        delay, cut: how long (default seeded); cut: ms=forever
Same seed, same faults at the same places.
)";

struct Waiting {
    Clock::time_point due;
    std::uint8_t byte;
    std::uint32_t rate;
};

// One direction's bytes on their way.
struct Way {
    int to_fd = -1;
    std::deque<Waiting> queue;
    Clock::time_point not_before{};  // a delay holds everything behind it
    bool late = false;               // held until a byte has gone the other way
    bool blocked = false;            // the last write would have blocked
};

class Proxy {
public:
    Proxy(int box_fd, std::vector<noise::Fault> plan, std::uint64_t seed, std::FILE* log, bool echo)
        : box_fd_(box_fd), injector_(std::move(plan), seed), log_(log), echo_(echo) {
        ways_[0].to_fd = box_fd_;
        ways_[1].to_fd = program_.master();
    }
    const std::string& program_path() const { return program_.slave_path(); }
    int run();

private:
    Way& way(Direction d) { return ways_[d == Direction::to_box ? 0 : 1]; }
    void take(Direction direction, int from_fd, std::uint32_t rate);
    bool flush(Direction direction);
    std::optional<Clock::time_point> next_due() const;
    void note(const std::string& line);

    box::PseudoTerminal program_;
    int box_fd_;
    bool box_open_ = true;
    std::uint32_t box_rate_ = wire::plain_line_rate;
    noise::FaultInjector injector_;
    Way ways_[2];
    std::optional<Clock::time_point> cut_until_;
    bool cut_for_ever_ = false;
    std::FILE* log_;
    bool echo_;
    Clock::time_point start_ = Clock::now();
};

void Proxy::note(const std::string& line) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f ", std::chrono::duration<double>(Clock::now() - start_).count());
    const std::string text = stamp + line + "\n";
    if (log_) {
        std::fputs(text.c_str(), log_);
        std::fflush(log_);
    }
    if (echo_) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
}

void Proxy::take(Direction direction, int from_fd, std::uint32_t rate) {
    std::uint8_t chunk[4096];
    const ssize_t got = ::read(from_fd, chunk, sizeof chunk);
    if (got <= 0) {
        // The box's side hung up (its server ended): the line to it is dead from now.
        if (direction == Direction::to_program && (got == 0 || (errno != EAGAIN && errno != EINTR))) box_open_ = false;
        return;
    }
    Way& w = way(direction);
    for (ssize_t i = 0; i < got; ++i) {
        const Clock::time_point now = Clock::now();
        if (cut_for_ever_ || (cut_until_ && now < *cut_until_)) {
            injector_.lost(direction, chunk[i], rate);
            continue;
        }
        const noise::Decision decision = injector_.pass(direction, chunk[i], rate);
        for (const std::string& made : decision.made) note(made);
        if (decision.cut_ms) {
            if (*decision.cut_ms < 0) cut_for_ever_ = true;
            else cut_until_ = now + std::chrono::milliseconds(*decision.cut_ms);
        }
        // Strays come before the byte they were put in front of, and before its delay.
        const auto hold = [&] {
            if (decision.delay_ms)
                w.not_before = std::max(w.not_before, now + std::chrono::milliseconds(*decision.delay_ms));
        };
        for (std::size_t k = 0; k < decision.bytes.size(); ++k) {
            if (k == decision.strays) hold();
            w.queue.push_back(Waiting{std::max(now, w.not_before), decision.bytes[k], rate});
        }
        if (decision.strays == decision.bytes.size()) hold();
        if (decision.late) w.late = true;
    }
}

// Writes what is due, in order; true when something went.
bool Proxy::flush(Direction direction) {
    Way& w = way(direction);
    bool sent = false;
    const Clock::time_point now = Clock::now();
    while (!w.late && !w.queue.empty() && w.queue.front().due <= now) {
        if (direction == Direction::to_box && !box_open_) {
            w.queue.clear();
            break;
        }
        // A run of due bytes at one rate goes in one write.
        const std::uint32_t rate = w.queue.front().rate;
        if (direction == Direction::to_box && rate != 0 && rate != box_rate_) {
            noise::set_line_rate(box_fd_, rate);
            box_rate_ = rate;
        }
        std::vector<std::uint8_t> run;
        for (const Waiting& b : w.queue) {
            if (b.due > now || (direction == Direction::to_box && b.rate != rate)) break;
            run.push_back(b.byte);
        }
        const ssize_t written = ::write(w.to_fd, run.data(), run.size());
        w.blocked = written < 0 && errno == EAGAIN;
        if (written <= 0) {
            if (!w.blocked && errno != EINTR) w.queue.clear();  // nobody at the other end
            break;
        }
        w.queue.erase(w.queue.begin(), w.queue.begin() + written);
        sent = true;
    }
    return sent;
}

std::optional<Clock::time_point> Proxy::next_due() const {
    std::optional<Clock::time_point> due;
    for (const Way& w : ways_)
        if (!w.late && !w.blocked && !w.queue.empty() && (!due || w.queue.front().due < *due))
            due = w.queue.front().due;
    return due;
}

int Proxy::run() {
    while (box::termination_signal() == 0) {
        // A late byte goes right behind the next byte the other way.
        if (flush(Direction::to_box)) way(Direction::to_program).late = false;
        if (flush(Direction::to_program)) way(Direction::to_box).late = false;
        flush(Direction::to_box);
        flush(Direction::to_program);

        pollfd watch[2] = {{program_.master(), POLLIN, 0}, {box_open_ ? box_fd_ : -1, POLLIN, 0}};
        if (ways_[1].blocked) watch[0].events |= POLLOUT;
        if (ways_[0].blocked) watch[1].events |= POLLOUT;
        std::optional<timespec> limit;
        if (const auto due = next_due()) {
            const auto left = std::max(Clock::duration::zero(), *due - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            limit = timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        }
        const int ready = ::ppoll(watch, 2, limit ? &*limit : nullptr, box::unblocked_mask());
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::perror("cobaltine-noise-proxy: ppoll");
            return 1;
        }
        if (watch[0].revents & POLLOUT) ways_[1].blocked = false;
        if (watch[1].revents & POLLOUT) ways_[0].blocked = false;
        if (watch[0].revents & POLLIN) take(Direction::to_box, program_.master(), program_.line_rate());
        if (watch[1].revents & (POLLIN | POLLHUP | POLLERR)) take(Direction::to_program, box_fd_, box_rate_);
    }
    return 0;
}

int open_box(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios raw{};
    if (::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    noise::set_line_rate(fd, wire::plain_line_rate);
    return fd;
}

int usage_error(const std::string& message) {
    std::cerr << "cobaltine-noise-proxy: " << message << "\nTry cobaltine-noise-proxy --help\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string box_path;
    std::string log_path;
    std::uint64_t seed = 1;
    bool echo = false;
    std::vector<noise::Fault> plan;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            const auto value = [&]() -> std::string {
                if (++i == argc) throw std::invalid_argument(std::string(arg) + " needs a value");
                return argv[i];
            };
            if (arg == "--help" || arg == "-h") {
                std::cout << usage_text;
                return 0;
            }
            if (arg == "--box") box_path = value();
            else if (arg == "--log") log_path = value();
            else if (arg == "--echo") echo = true;
            else if (arg == "--seed") seed = std::stoull(value(), nullptr, 0);
            else if (arg.starts_with("--")) throw std::invalid_argument("unknown argument " + std::string(arg));
            else plan.push_back(noise::parse_fault(arg));
        }
    } catch (const std::exception& e) {
        return usage_error(e.what());
    }
    if (box_path.empty()) return usage_error("--box PATH is needed");
    try {
        box::prepare_termination_signals();
        const int box_fd = open_box(box_path);
        if (box_fd < 0) {
            std::perror(("cobaltine-noise-proxy: " + box_path).c_str());
            return 1;
        }
        std::FILE* log = nullptr;
        if (!log_path.empty() && !(log = std::fopen(log_path.c_str(), "w"))) {
            std::perror(("cobaltine-noise-proxy: " + log_path).c_str());
            return 1;
        }
        Proxy proxy(box_fd, std::move(plan), seed, log, echo);
        if (!box::announce_terminal(proxy.program_path(), "", "cobaltine-noise-proxy")) return 1;
        const int status = proxy.run();
        if (log) std::fclose(log);
        ::close(box_fd);
        return status;
    } catch (const std::exception& e) {
        std::cerr << "cobaltine-noise-proxy: " << e.what() << "\n";
        return 1;
    }
}
