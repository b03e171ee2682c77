// The fast link: Read, Program and Verify of a 24C256 through the real program in a
// pseudo-terminal, against the emulator with its fast option and against the firmware in
// simulation paced to 16 MHz, each time against the physical limit of the chip's bus, its
// write cycles and the line. Beside them the same passes on the plain protocol, the two
// boxes side by side since each takes minutes.
#include <algorithm>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "box_log_replay.hpp"
#include "groups.hpp"
#include "placement.hpp"
#include "process_stats.hpp"
#include "program_session.hpp"
#include "support/box_server.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::bench {

namespace {

constexpr std::size_t chip_size = 32768;
constexpr std::size_t page_size = 64;
constexpr double bus_bits_per_byte = 9;    // eight data bits and the acknowledge
constexpr double line_bits_per_byte = 10;  // 8N1
constexpr double write_cycle_seconds = 0.005;
// A plain Program of the 24C256 takes about six minutes; room for a busy machine.
constexpr auto plain_pass_timeout = std::chrono::minutes(15);
constexpr auto fast_pass_timeout = std::chrono::minutes(4);
// Sessions on the fast link per box; of each pass the best counts, since other work on the
// machine only ever adds time.
constexpr int fast_sessions = 3;

enum class Pass { read, program, verify };
constexpr Pass passes[] = {Pass::read, Pass::program, Pass::verify};

const char* pass_name(Pass p) { return p == Pass::read ? "Read" : p == Pass::program ? "Program" : "Verify"; }
const char* pass_key(Pass p) { return p == Pass::read ? "R" : p == Pass::program ? "P" : "V"; }
// On row 7 once the pass is through.
const char* end_text(Pass p) { return p == Pass::verify ? "Ok." : "Done."; }

// What a box is and how the program reaches it, on the fast link or the plain protocol.
struct Setup {
    std::string name;  // for the figures: "cobaltine-box fast"
    testing::BoxProgram program;
    std::string box_options;   // without image and log
    std::string port_options;  // after the terminal path in COBALTINE_COM1
};

// What the box log shows of one pass.
struct Traffic {
    std::size_t read_frames = 0;     // 'r' lines
    std::size_t write_frames = 0;    // 'w' lines
    std::size_t plain_commands = 0;  // "R" and "W" lines
};

struct Run {
    double seconds[3] = {0, 0, 0};  // by Pass
    Traffic traffic[3];
    double read_cpu = 0;          // the program's processor time during the Read
    std::uint32_t line_rate = 0;  // from the box's "X" answer; 0 when it never entered
    double seconds_of(Pass p) const { return seconds[static_cast<int>(p)]; }
    const Traffic& traffic_of(Pass p) const { return traffic[static_cast<int>(p)]; }
};

// The bytes Program writes: unlike what the chip holds before, so every byte changes.
std::string program_pattern() {
    std::string bytes = chip_pattern(chip_size);
    std::reverse(bytes.begin(), bytes.end());
    for (char& b : bytes) b = static_cast<char>(b ^ 0x5A);
    return bytes;
}

// The lines [first, last) of the log; the line rate of any "X" the box answered.
Traffic count_log(const std::vector<LogEntry>& log, std::size_t first, std::size_t last, std::uint32_t& line_rate) {
    Traffic traffic;
    for (std::size_t i = first; i < last && i < log.size(); ++i) {
        const LogEntry& line = log[i];
        if (line.in.empty()) continue;
        const auto command = static_cast<std::uint8_t>(line.in[0]);
        if (command == wire::cmd_enter_fast && line.out.size() >= 2 && line.out[0] == 'X')
            line_rate = wire::line_rate_of(static_cast<std::uint8_t>(line.out[1]));
        if (command == wire::frame_read) ++traffic.read_frames;
        if (command == wire::frame_write) ++traffic.write_frames;
        if (command == 'R' || command == 'W') ++traffic.plain_commands;
    }
    return traffic;
}

std::mutex start_lock;

// One session: the 24C256 selected, Read (the buffer then equal to the chip), Load of the
// pattern, Program, Verify, and the chip image equal to the pattern afterwards. cpus: where the box and the program
// run, if anywhere.
Run run_session(const Setup& setup, std::chrono::milliseconds timeout, std::optional<std::pair<int, int>> cpus) {
    WorkFolder folder("fast-link");
    const auto image = folder / "chip.bin";
    const auto log_path = folder / "box.log";
    const std::string pattern = program_pattern();
    const std::string before_program = chip_pattern(chip_size);
    write_file(image, before_program);
    write_file(folder / "pattern.bin", pattern);
    Run run;
    {
        // Started one at a time: a pty's master is not yet closed on exec while its session starts.
        std::unique_lock starting(start_lock);
        testing::BoxServerProcess box(setup.program,
                                      setup.box_options + ",image=" + image.string() + ",log=" + log_path.string());
        ProgramSession program(box.slave_path() + setup.port_options, folder.path());
        starting.unlock();
        if (cpus) {
            pin_to(box.pid(), cpus->first);
            pin_to(program.pid(), cpus->second);
        }
        program.select_type('0', "24C256");
        std::size_t bounds[4] = {0, 0, 0, 0};  // the log lines of each pass
        for (const Pass p : passes) {
            if (p == Pass::program) program.load("pattern.bin", "7FFFh");
            bounds[static_cast<int>(p)] = read_box_log(log_path.string()).size();
            const ProcessSample before = sample_process(program.pid());
            const Seconds took = program.timed_command(pass_key(p), 7, end_text(p), timeout);
            if (p == Pass::read)
                run.read_cpu =
                    std::chrono::duration<double>(sample_process(program.pid()).on_cpu - before.on_cpu).count();
            run.seconds[static_cast<int>(p)] = took.count();
            program.dismiss();
            if (p == Pass::read && read_file(folder / "_BUFFER.$$$") != before_program)
                throw std::runtime_error(setup.name + ": Read did not bring the chip's bytes");
        }
        program.quit();
        box.stop();
        const auto log = read_box_log(log_path.string());
        bounds[3] = log.size();
        for (int i = 0; i < 3; ++i) run.traffic[i] = count_log(log, bounds[i], bounds[i + 1], run.line_rate);
    }
    if (read_file(image) != pattern) throw std::runtime_error(setup.name + ": the chip does not hold the pattern");
    return run;
}

// Each pass of `again` that was quicker than in `best`, with what belongs to it.
void keep_quicker(Run& best, const Run& again) {
    for (int i = 0; i < 3; ++i) {
        if (again.seconds[i] >= best.seconds[i]) continue;
        best.seconds[i] = again.seconds[i];
        best.traffic[i] = again.traffic[i];
        if (i == static_cast<int>(Pass::read)) best.read_cpu = again.read_cpu;
    }
    if (best.line_rate == 0) best.line_rate = again.line_rate;
}

// The limit of a pass: whichever of the I2C bus (with the write cycles) and the line bounds.
struct Limit {
    double seconds = 0;
    std::string formula;
};

Limit physical_limit(Pass p, std::uint32_t line_rate) {
    const double bytes = chip_size;
    const double pages = static_cast<double>(chip_size / page_size);
    const double line = bytes * line_bits_per_byte / line_rate;
    const std::string line_text =
        "UART 32768 x 10 bits at " + std::to_string(line_rate) + " baud = " + seconds_text(line);
    if (p == Pass::program) {
        const double bus = 2 * bytes * bus_bits_per_byte / wire::fast_bus_clock + pages * write_cycle_seconds;
        return {std::max(bus, line), "max(I2C 32768 x 2 x 9 bits at 400 kHz + 512 write cycles x 5 ms = " +
                                         seconds_text(bus) + ", " + line_text + ")"};
    }
    const double bus = bytes * bus_bits_per_byte / wire::fast_bus_clock;
    return {std::max(bus, line), "max(I2C 32768 x 9 bits at 400 kHz = " + seconds_text(bus) + ", " + line_text + ")"};
}

std::string traffic_text(const Run& run, Pass p, bool expect_fast) {
    const Traffic& t = run.traffic_of(p);
    std::string text = std::to_string(t.read_frames) + " 'r' and " + std::to_string(t.write_frames) + " 'w' frames, " +
                       std::to_string(t.plain_commands) + " plain R/W commands in the box log";
    if (run.line_rate == 0 && expect_fast) text += "; the fast link was NOT used (the box answered no \"X\")";
    return text;
}

void add_fast_figures(Figures& figures, const Setup& setup, const Run& fast, const std::optional<Run>& plain) {
    const std::uint32_t rate = fast.line_rate != 0 ? fast.line_rate : wire::line_rate_of(wire::rate_code_1m);
    for (const Pass p : passes) {
        const double seconds = fast.seconds_of(p);
        const Limit limit = physical_limit(p, rate);
        const bool program = p == Pass::program;
        std::string beside = traffic_text(fast, p, true);
        if (plain)
            beside += "; the plain protocol took " + seconds_text(plain->seconds_of(p)) + " (" +
                      format(plain->seconds_of(p) / seconds, 0) + " times as long)";
        const std::string prefix = "Fast link, " + setup.name + ": 24C256 " + pass_name(p);
        figures.push_back(bounded(figure("fast-link", prefix + ", wall time", seconds, "s",
                                         "from Enter to \"" + std::string(end_text(p)) + "\", the best of " +
                                             std::to_string(fast_sessions) + " runs; " + beside),
                                  program ? 6.0 : 1.5, program ? "< 6 s" : "< 1.5 s"));
        figures.push_back(
            bounded(figure("fast-link", prefix + ", total / physical limit", seconds / limit.seconds, "x",
                           seconds_text(seconds) + " / " + limit.formula + " = " + seconds_text(limit.seconds)),
                    1.3, "<= 1.3"));
    }
    figures.push_back(
        bounded(figure("fast-link", "Fast link, " + setup.name + ": CPU of the program during the Read, CPU / wall",
                       100.0 * fast.read_cpu / fast.seconds_of(Pass::read), "%",
                       seconds_text(fast.read_cpu) + " on the processor (schedstat) / " +
                           seconds_text(fast.seconds_of(Pass::read))),
                5.0, "< 5 %"));
}

void add_plain_figures(Figures& figures, const Setup& setup, const Run& plain, const Run& fast) {
    for (const Pass p : passes)
        figures.push_back(figure("fast-link",
                                 "Plain protocol, " + setup.name + ": 24C256 " + pass_name(p) + ", wall time",
                                 plain.seconds_of(p), "s",
                                 "the same passes without the fast link, measured beside the other plain box; the fast "
                                 "link took " +
                                     seconds_text(fast.seconds_of(p)) + "; " + traffic_text(plain, p, false)));
}

}  // namespace

Figures fast_link_figures() {
    const testing::BoxProgram emulator = testing::emulator_box();
    const testing::BoxProgram firmware = testing::avr_box();
    // A build without the AVR toolchain or libsimavr has no simulated box: the emulator alone.
    const int boxes = testing::avr_box_available() ? 2 : 1;
    if (boxes == 1) std::cout << "   (no cobaltine-avr-box in this build: the emulator only)" << std::endl;
    const Setup fast_setups[] = {
        {"cobaltine-box fast", emulator, "fast,chip=24c256,timing=wire", ""},
        {"firmware at 16 MHz", firmware, "chip=24c256,timing=wire", ""},
    };
    const Setup plain_setups[] = {
        {"cobaltine-box", emulator, "chip=24c256,timing=wire", ""},
        {"firmware at 16 MHz", firmware, "chip=24c256,timing=wire", ",fast=off"},
    };

    // The fast runs one after the other on a quiet machine, the program free to move.
    Run fast[2];
    for (int i = 0; i < boxes; ++i) {
        fast[i] = run_session(fast_setups[i], fast_pass_timeout, std::nullopt);
        for (int again = 1; again < fast_sessions; ++again)
            keep_quicker(fast[i], run_session(fast_setups[i], fast_pass_timeout, std::nullopt));
    }

    // The plain runs side by side, each box and each program on a processor of its own.
    std::optional<Run> plain[2];
    if (settings().plain_rows) {
        const std::vector<int> cpus = usable_processors();
        std::exception_ptr failure[2];
        std::vector<std::thread> threads;
        for (int i = 0; i < boxes; ++i) {
            std::optional<std::pair<int, int>> place;
            if (cpus.size() >= 4) place = std::make_pair(cpus[2 * i], cpus[2 * i + 1]);
            threads.emplace_back([&, i, place] {
                try {
                    plain[i] = run_session(plain_setups[i], plain_pass_timeout, place);
                } catch (...) {
                    failure[i] = std::current_exception();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (const std::exception_ptr& f : failure)
            if (f) std::rethrow_exception(f);
    }

    Figures figures;
    for (int i = 0; i < boxes; ++i) add_fast_figures(figures, fast_setups[i], fast[i], plain[i]);
    for (int i = 0; i < boxes; ++i)
        if (plain[i]) add_plain_figures(figures, plain_setups[i], *plain[i], fast[i]);
    return figures;
}

}  // namespace cobaltine::bench
