// cobaltine-avr-measure: how long the firmware in simulation takes for a whole 24C256 on the
// fast link, beside the physical limit. It serves the simulated box on a pseudo-terminal in
// a thread of its own (unpaced, then paced to 16 MHz of wall time) and speaks to it from the
// other end as the program would: "X" at 9600, then a block read in 256-byte frames and a
// page-write pass in 64-byte pages, each checked, with as many frames in flight as the
// program keeps. Prints one line per pass:
//
//   PASS TIMING: wall W s, simulated S s, limit L s (wall/limit R)
//
// The limit is what bounds the pass on the real box: the bus at 400 kHz (nine bits a byte,
// the frame's selects and addresses counted), the write cycles (5 ms a page), or the line
// bytes at the rate, whichever is the largest.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "avrbox/avr_box_server.hpp"
#include "box/server/pseudo_terminal.hpp"
#include "box/server/termination.hpp"
#include "services/descriptor.hpp"
#include "sim/box_options.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace {

namespace wire = cobaltine::wire;
using Clock = std::chrono::steady_clock;

constexpr unsigned chip_size = 32768;
constexpr unsigned read_block = wire::max_read_count;
constexpr unsigned page = 64;  // the 24C256's
constexpr double write_cycle_s = 0.005;
constexpr std::uint8_t rate_code = wire::rate_code_1m;

using wire::frame_header;
using wire::with_crc;

class Line {
public:
    explicit Line(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (!fd_.is_open()) throw std::runtime_error("cannot open " + path);
        set_rate(wire::plain_line_rate);
    }
    void set_rate(std::uint32_t baud) {
        struct termios2 t {};
        ::ioctl(fd_.get(), TCGETS2, &t);
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
        t.c_cc[VMIN] = 1;
        t.c_ispeed = t.c_ospeed = baud;
        if (::ioctl(fd_.get(), TCSETS2, &t) != 0) throw std::runtime_error("cannot set the line rate");
    }
    void send(const std::string& bytes) {
        if (::write(fd_.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("write failed");
    }
    std::string receive(std::size_t count) {
        std::string got;
        while (got.size() < count) {
            pollfd watch{fd_.get(), POLLIN, 0};
            if (::poll(&watch, 1, 5000) <= 0) throw std::runtime_error("no answer from the box");
            char chunk[512];
            const ssize_t n = ::read(fd_.get(), chunk, std::min(sizeof chunk, count - got.size()));
            if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    cobaltine::Descriptor fd_;
};

struct Figures {
    double wall_s;
    double simulated_s;
};

template <class Pass>
Figures timed(const cobaltine::avrbox::AvrBoxServer& server, Pass pass) {
    const cobaltine::avrbox::Cycle first = server.cycles_run();
    const auto start = Clock::now();
    pass();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {wall, static_cast<double>(server.cycles_run() - first) / cobaltine::avrbox::cpu_frequency};
}

void print(const char* pass, const char* timing, const Figures& f, double limit) {
    std::printf("%-6s %-8s: wall %.3f s, simulated %.3f s, limit %.3f s (wall/limit %.2f)\n", pass, timing, f.wall_s,
                f.simulated_s, limit, f.wall_s / limit);
}

// The bus time of n bytes at 400 kHz, nine clocks each.
double bus_s(double bytes) { return bytes * 9 / wire::fast_bus_clock; }
double line_s(double bytes) { return bytes * 10 / wire::line_rate_of(rate_code); }

std::string read_header(unsigned k) {
    return frame_header(wire::frame_read, k * read_block, read_block, wire::two_byte_mode);
}

// A page's write frame; its reply is the same bytes, the read-back being the data written.
std::string write_request(unsigned k) {
    std::string data(page, '\0');
    for (unsigned i = 0; i < page; ++i) data[i] = static_cast<char>((k + i * 7) & 0xFF);
    return with_crc(frame_header(wire::frame_write, k * page, page, wire::two_byte_mode) + data);
}

// The frames in turn as the program sends them: as many in flight as the link allows, the
// next one sent as soon as a reply is in.
template <class Request, class TakeReply>
void windowed(Line& line, unsigned frames, Request request, TakeReply take_reply) {
    unsigned sent = 0;
    for (; sent < frames && sent < wire::frames_in_flight; ++sent) line.send(request(sent));
    for (unsigned k = 0; k < frames; ++k) {
        take_reply(k);
        if (sent < frames) line.send(request(sent++));
    }
}

void measure(bool paced, const std::string& firmware) {
    const cobaltine::sim::BoxOptions options = cobaltine::sim::parse_box_options("chip=24c256");
    cobaltine::avrbox::AvrBoxServer server(options, firmware, paced);
    cobaltine::box::PseudoTerminal pty;
    std::thread serving([&] { server.serve(pty.master()); });
    const char* timing = paced ? "paced" : "unpaced";
    try {
        Line line(pty.slave_path());
        const std::string enter{static_cast<char>(wire::cmd_enter_fast), static_cast<char>(rate_code),
                                static_cast<char>(wire::two_byte_mode)};
        line.send(enter);
        if (line.receive(wire::enter_answer_length) != wire::enter_answer(enter)) throw std::runtime_error("X refused");
        line.set_rate(wire::line_rate_of(rate_code));
        std::this_thread::sleep_for(std::chrono::milliseconds(wire::switch_guard_ms));

        const unsigned blocks = chip_size / read_block;
        const Figures read = timed(server, [&] {
            windowed(
                line, blocks, [](unsigned k) { return with_crc(read_header(k)); },
                [&](unsigned k) {
                    const std::string frame = read_header(k);
                    const std::string reply = line.receive(frame.size() + read_block + wire::crc_length);
                    if (reply.substr(0, frame.size()) != frame ||
                        with_crc(reply.substr(0, reply.size() - wire::crc_length)) != reply)
                        throw std::runtime_error("a bad read reply");
                });
        });
        // Per block: select, two address bytes, select again, the data; START, repeated START, STOP.
        const double read_bus = bus_s(blocks * (4.0 + read_block));
        const double read_line = line_s(blocks * (6.0 + read_block + 6));
        print("read", timing, read, std::max(read_bus, read_line));

        const unsigned pages = chip_size / page;
        const Figures write = timed(server, [&] {
            windowed(
                line, pages, [](unsigned k) { return write_request(k); },
                [&](unsigned k) {
                    const std::string frame = write_request(k);
                    if (line.receive(frame.size()) != frame) throw std::runtime_error("a bad read-back");
                });
        });
        // Per page: the write (select, address, data), the write cycle, the read-back as a read.
        const double write_bus = bus_s(pages * ((3.0 + page) + (4.0 + page))) + pages * write_cycle_s;
        const double write_line = line_s(pages * 2 * (6.0 + page));
        print("write", timing, write, std::max(write_bus, write_line));

        line.send(with_crc(std::string(1, static_cast<char>(wire::frame_leave))));
        line.receive(1 + wire::crc_length);
    } catch (...) {
        ::kill(::getpid(), SIGTERM);
        serving.join();
        throw;
    }
    ::kill(::getpid(), SIGTERM);
    serving.join();
}

}  // namespace

// Each timing in a process of its own: the server's stop signal stays arrived once it came.
int main(int argc, char** argv) {
    const std::string firmware = argc > 1 ? argv[1] : COBALTINE_FIRMWARE_ELF;
    int status = 0;
    for (const bool paced : {false, true}) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            try {
                cobaltine::box::prepare_termination_signals();
                measure(paced, firmware);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "cobaltine-avr-measure: %s\n", e.what());
                std::fflush(stdout);
                ::_exit(1);
            }
            std::fflush(stdout);
            ::_exit(0);
        }
        int child_status = 0;
        ::waitpid(child, &child_status, 0);
        if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) status = 1;
    }
    return status;
}
