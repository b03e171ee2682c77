// The command line's program on the fast link, which reads each page first and writes only
// those that differ: a 24C256 that already holds the image against a Read of it, and what one
// differing page adds. Then the command line's start-up: from exec to its first byte in the
// box log.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "box_log_replay.hpp"
#include "groups.hpp"
#include "program_session.hpp"
#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::bench {

namespace {

constexpr std::size_t chip_size = 32768;
constexpr std::size_t page_size = 64;
constexpr std::size_t changed_page = 300;
// Of each command the quickest run counts: other work on the machine only ever adds time.
constexpr int sessions = 3;
constexpr int startup_runs = 5;
constexpr double bus_bits_per_byte = 9;
constexpr double line_bits_per_byte = 10;
constexpr double write_cycle_seconds = 0.005;

const std::vector<std::pair<std::string, std::string>> no_com_ports{{"COBALTINE_COM1", "none"},
                                                                    {"COBALTINE_COM2", "none"}};

struct Timed {
    double seconds = 0;
    testing::CommandOutcome outcome;
};

Timed timed_cobaltine(const std::vector<std::string>& arguments) {
    const Clock::time_point from = Clock::now();
    testing::CommandOutcome outcome = testing::run_command(e2e::bin_path("cobaltine"), arguments, no_com_ports);
    const double seconds = Seconds(Clock::now() - from).count();
    if (outcome.status != 0)
        throw std::runtime_error("cobaltine " + arguments.front() + " ended with " + std::to_string(outcome.status) +
                                 ": " + outcome.err);
    return {seconds, std::move(outcome)};
}

// The three commands of one session, and the pages each program wrote.
struct Session {
    double read = 0;
    double program_held = 0;
    double program_one_page = 0;
    double program_every_page = 0;
    int pages_written_held = -1;
    int pages_written_one = -1;
    // What one differing page adds on the wire: the two programs' spans in the box log, from
    // the mode to the leave, apart from the start and the end of the process.
    double page_added_on_wire = 0;
};

int pages_written(const testing::CommandOutcome& outcome) {
    return nlohmann::json::parse(outcome.out)["ports"][0]["pages_written"].get<int>();
}

// The box holds the pattern: a Read of it, a Program of the same image, a Program with one
// page changed, and one with --every-page of that image.
Session run_session() {
    WorkFolder folder("skip");
    const std::string pattern = chip_pattern(chip_size);
    std::string one_page = pattern;
    for (std::size_t a = changed_page * page_size; a < (changed_page + 1) * page_size; ++a)
        one_page[a] = static_cast<char>(~one_page[a]);
    write_file(folder / "chip.bin", pattern);
    write_file(folder / "same.bin", pattern);
    write_file(folder / "one_page.bin", one_page);
    const std::string log = (folder / "box.log").string();
    testing::BoxServerProcess box(testing::emulator_box(), "fast,chip=24c256,timing=wire,image=" +
                                                               (folder / "chip.bin").string() + ",log=" + log);
    const std::string port = box.slave_path();
    double span = 0;  // of the last command, in the box log
    const auto command = [&](const char* name, const std::string& file, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{name, (folder / file).string(), "-p", port, "-t", "24c256", "-q"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const std::size_t before = read_box_log(log).size();
        Timed timed = timed_cobaltine(arguments);
        const std::vector<LogEntry> lines = read_box_log(log);
        if (lines.size() <= before) throw std::runtime_error(std::string("cobaltine ") + name + " left no box log");
        span = (lines.back().at - lines[before].at).count();
        return timed;
    };
    Session s;
    s.read = command("read", "out.bin").seconds;
    if (read_file(folder / "out.bin") != pattern) throw std::runtime_error("the Read did not bring the chip's bytes");
    const Timed held = command("program", "same.bin", {"--json"});
    s.program_held = held.seconds;
    s.pages_written_held = pages_written(held.outcome);
    const double held_span = span;
    const Timed one = command("program", "one_page.bin", {"--json"});
    s.program_one_page = one.seconds;
    s.pages_written_one = pages_written(one.outcome);
    s.page_added_on_wire = span - held_span;
    s.program_every_page = command("program", "one_page.bin", {"--every-page"}).seconds;
    box.stop();
    if (read_file(folder / "chip.bin") != one_page) throw std::runtime_error("the chip does not hold the image");
    return s;
}

Session best_of(const std::vector<Session>& runs) {
    Session best = runs.front();
    std::vector<double> added;
    for (const Session& s : runs) added.push_back(s.page_added_on_wire);
    best.page_added_on_wire = median(added);
    for (const Session& s : runs) {
        best.read = std::min(best.read, s.read);
        best.program_held = std::min(best.program_held, s.program_held);
        best.program_one_page = std::min(best.program_one_page, s.program_one_page);
        best.program_every_page = std::min(best.program_every_page, s.program_every_page);
    }
    return best;
}

// From exec to the first byte in the box log. The log's times run from the box's start; a
// hardware check sent by the bench itself just before puts them on the bench's clock, to
// within half its round trip.
struct StartUp {
    double seconds = 0;
    double uncertainty = 0;  // half the round trip that placed the box's clock
};

StartUp start_up_once(const std::string& box_log, const std::string& port, const WorkFolder& folder) {
    const std::size_t before = read_box_log(box_log).size();
    const ReplayResult check = pty_replay(port, {{Seconds(0), "N", std::string(1, '\0')}}, 0, 1);
    const Clock::time_point answered = Clock::now();
    const Clock::time_point sent = answered - std::chrono::duration_cast<Clock::duration>(check.elapsed);
    const std::vector<LogEntry> probe = read_box_log(box_log);
    if (probe.size() != before + 1) throw std::runtime_error("the box did not log the bench's hardware check");
    const Clock::time_point midpoint = sent + (answered - sent) / 2;
    const auto box_zero = midpoint - std::chrono::duration_cast<Clock::duration>(probe.back().at);

    const Clock::time_point exec = Clock::now();
    timed_cobaltine({"read", (folder / "startup.bin").string(), "-p", port, "-t", "24c256", "-q"});
    const std::vector<LogEntry> log = read_box_log(box_log);
    if (log.size() <= probe.size()) throw std::runtime_error("the Read left nothing in the box log");
    const auto first_byte = box_zero + std::chrono::duration_cast<Clock::duration>(log[probe.size()].at);
    return {Seconds(first_byte - exec).count(), Seconds(answered - sent).count() / 2};
}

StartUp start_up() {
    WorkFolder folder("skip-startup");
    const std::string log = (folder / "box.log").string();
    testing::BoxServerProcess box("chip=24c256,timing=fast,log=" + log);
    std::vector<double> seconds;
    double uncertainty = 0;
    for (int run = 0; run < startup_runs; ++run) {
        const StartUp once = start_up_once(log, box.slave_path(), folder);
        seconds.push_back(once.seconds);
        uncertainty = std::max(uncertainty, once.uncertainty);
    }
    return {median(seconds), uncertainty};
}

// A page written and read back: its bytes twice on the bus at 400 kHz and one write cycle.
double page_limit_seconds() { return 2.0 * page_size * bus_bits_per_byte / wire::fast_bus_clock + write_cycle_seconds; }

// A Read's bound: the bus or the line at 1 Mbaud, whichever is slower.
double read_limit_seconds() {
    return std::max(chip_size * bus_bits_per_byte / wire::fast_bus_clock,
                    chip_size * line_bits_per_byte / wire::line_rate_of(wire::rate_code_1m));
}

}  // namespace

Figures skip_figures() {
    std::vector<Session> runs;
    for (int i = 0; i < sessions; ++i) runs.push_back(run_session());
    const Session best = best_of(runs);
    if (best.pages_written_held != 0 || best.pages_written_one != 1)
        throw std::runtime_error("the programs wrote " + std::to_string(best.pages_written_held) + " and " +
                                 std::to_string(best.pages_written_one) + " pages, not 0 and 1");
    const StartUp startup = start_up();
    const std::string best_text = "the best of " + std::to_string(sessions) + " runs, each from exec to exit";
    const double added = best.page_added_on_wire;
    const double page = page_limit_seconds();
    return {
        bounded(figure("skip", "Program on the fast link, 24C256 already holding the image / Read",
                       best.program_held / best.read, "x",
                       seconds_text(best.program_held) + " for `cobaltine program` (0 pages written) / " +
                           seconds_text(best.read) + " for `cobaltine read` of the same chip (its bound: " +
                           seconds_text(read_limit_seconds()) + "); " + best_text),
                1.1, "<= 1.1"),
        figure("skip", "Program on the fast link, one page differing: time it adds / one page's time", added / page,
               "x",
               seconds_text(added) +
                   " more from the mode to the leave in the box log for the 1 page written "
                   "(the median of " +
                   std::to_string(sessions) + " sessions; from exec to exit the best runs took " +
                   seconds_text(best.program_one_page) + " and " + seconds_text(best.program_held) + ") / " +
                   seconds_text(page) +
                   " (64 x 2 x 9 bits at 400 kHz + one 5 ms write cycle; a page of the --every-page Program took " +
                   seconds_text(best.program_every_page / static_cast<double>(chip_size / page_size)) +
                   " on average, the enter and leave included)"),
        figure("skip", "Program on the fast link, one page differing, with --every-page / without",
               best.program_every_page / best.program_one_page, "x",
               seconds_text(best.program_every_page) + " writing all 512 pages / " +
                   seconds_text(best.program_one_page) + " writing the one that differs; " + best_text),
        figure("skip", "Command line start-up: exec to its first byte in the box log", startup.seconds * 1000, "ms",
               "`cobaltine read` against `cobaltine-box chip=24c256,timing=fast`; the box log's clock placed by a "
               "hardware check from the bench just before, to within " +
                   seconds_text(startup.uncertainty) + "; median of " + std::to_string(startup_runs)),
    };
}

}  // namespace cobaltine::bench
