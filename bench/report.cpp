#include "report.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace cobaltine::bench {

namespace {

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("model name", 0) != 0) continue;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
    return "unknown";
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string verdict(const Figure& f) {
    if (!f.within) return "";
    return *f.within ? "yes" : "**no**";
}

std::vector<std::string> figure_rows(const GroupResult& r, const std::string& command) {
    const std::string again = "`" + command + " --only " + r.group->name + "`";
    if (!r.error.empty())
        return {"| " + escaped(r.group->title) + " | failed | " + escaped(r.error) + " | | | " + again + " |"};
    std::vector<std::string> rows;
    for (const Figure& f : r.figures)
        rows.push_back("| " + escaped(f.name) + " | " + value_text(f) + " | " + escaped(f.parts) + " | " +
                       escaped(f.budget) + " | " + verdict(f) + " | " + again + " |");
    return rows;
}

std::string method_line(const Group& g) { return "- **" + g.title + "** (`--only " + g.name + "`): " + g.method; }

}  // namespace

Machine this_machine() {
    Machine m;
    m.processors = static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN));
    m.cpu_model = cpu_model();
    utsname names{};
    if (::uname(&names) == 0) m.kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
    m.compiler = "g++ " __VERSION__;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &utc);
    m.date = date;
    return m;
}

std::string value_text(const Figure& f) {
    const double v = f.value;
    if (f.unit == "x") return format(v, 3) + "x";
    if (f.unit == "%") return format(v, v < 0.1 ? 4 : 2) + " %";
    if (f.unit == "ms") return format(v, 1) + " ms";
    if (f.unit == "s") return format(v, v < 10 ? 3 : 1) + " s";
    if (f.unit == "bytes" && v < 100) return format(v, 3) + " bytes";
    return format(v, 0) + " " + f.unit;
}

// What the fast Read's processor time led to, measured on 2026-12-25: a line of "What the figures
// led to" and a section of its own, from the profiles before and after.
constexpr const char* fast_read_cpu_change =
    "- The program's processor time during the fast 24C256 Read (2026-12-25, `--only fast-link`): against "
    "cobaltine-box fast 14.5 % of the wall time became 3.41 %, against the firmware in simulation "
    "39.0 % became 3.36 % (budget < 5 %; the table of 2026-12-24 said 17.19 % and 31.67 %); the Read's wall time "
    "stayed (0.800 s and 0.881 s before, "
    "0.800 s and 0.873 s after). Both boxes write a reply as its bytes fall due, a few bytes at a time, and the "
    "program woke for every write: a ppoll, a read and the reply's check. Now, once a reply has begun, the "
    "serial link pauses on the clock for as long as the bytes still missing need (on the line at least, at the "
    "pace they came during the previous pause up to twice that), ends each pause with one read, and waits on "
    "the device only for the last few bytes and after a look that found nothing.\n";

constexpr const char* fast_read_profile =
    "perf (cpu-clock at 4999 Hz with call chains) over the bench's own sessions, the program's threads only: "
    "`perf record -g -F 4999 -o fast.perf -- build-bench/bin/cobaltine-bench --only fast-link --no-plain --out "
    "/tmp/fast.md`, then `perf script -i fast.perf -F tid,ip,sym,dso` summed by symbol for the program's "
    "threads. For these profiles the sessions stopped after the Read (start-up and type select are in them), "
    "and perf's own cost is in the samples; the figures above are measured without it. Shares of the "
    "program's samples, with callees:\n\n"
    "| Share of the samples | firmware, before | firmware, after | cobaltine-box fast, before | cobaltine-box fast, "
    "after |\n"
    "|---|---|---|---|---|\n"
    "| Samples in the 3 sessions | 5684 | 789 | 2361 | 623 |\n"
    "| ppoll | 61.2 % | 21.2 % | 53.1 % | 19.9 % |\n"
    "| of it n_tty_poll (of that, waiting for the buffer work's flush) | 17.7 % (11.9 %) | 2.8 % (1.4 %) | 11.6 % (3.7 "
    "%) | 2.6 % (1.0 %) |\n"
    "| read | 25.4 % | 9.5 % | 23.9 % | 7.1 % |\n"
    "| write (to the terminal and the box) | 1.1 % | 7.7 % | 2.4 % | 8.2 % |\n"
    "| page faults (start-up) | 0.3 % | 4.6 % | 0.8 % | 4.7 % |\n"
    "| the program's own code, without callees | 5.0 % | 16.2 % | 7.8 % | 16.4 % |\n"
    "\n"
    "Before, the time went to the system calls and wake-ups of one ppoll and one read for every write of the box "
    "(in n_tty_poll, a poll that found nothing also waited for the tty's buffer work to be flushed), not work per "
    "byte in the program: its own functions (the wait, the reply's check, the receive queue, the screen) came "
    "to 5 to 8 % together. After, the sessions take a seventh (firmware) and a quarter (emulator) of the samples, "
    "and what is left is mostly the same in every session: start-up, the screen and its writes, and a few "
    "wake-ups per frame. A poll with termios VMIN set to the bytes still missing (VTIME 0) was measured first: "
    "n_tty does not report readable before VMIN bytes are in, but it still wakes the waiting task at every write "
    "of the far end to look again, so a reader of a pty written every 10 µs used as much processor time with "
    "VMIN 255 as with VMIN 1 (39 ms and 36 ms for 33536 bytes); it was left. On a real serial port the first "
    "pause never outlasts the line time of the missing bytes, no pause outlasts the reply's deadline, and the "
    "last bytes (those of the last 200 µs on the line) are waited for on the device.\n";

std::string markdown_report(const Machine& machine, const std::vector<GroupResult>& results, const std::string& command,
                            double elapsed_seconds) {
    std::ostringstream md;
    md << "# Performance\n\n"
       << "Generated by `make bench` (" << format(elapsed_seconds, 0)
       << " s for the measurements). The protocol fixes how many bytes cross the wire; these figures show "
          "what the program adds to that: time, processor use, terminal traffic and system calls. Ratios are "
          "measured side by side in one run. Nothing here is asserted by a test.\n\n"
       << "| Machine | |\n|---|---|\n"
       << "| Processors (nproc) | " << machine.processors << " |\n"
       << "| CPU | " << escaped(machine.cpu_model) << " |\n"
       << "| Kernel | " << escaped(machine.kernel) << " |\n"
       << "| Compiler | " << escaped(machine.compiler) << ", Release |\n"
       << "| Date | " << machine.date << " |\n\n"
       << "## Figures\n\n"
       << "| Figure | Value | Parts | Budget | Within | Command |\n|---|---|---|---|---|---|\n";
    for (const GroupResult& r : results)
        for (const std::string& row : figure_rows(r, command)) md << row << "\n";
    md << "\n## Reading the figures\n\n"
       << "- Wall-clock figures take the best of several runs (other work on the machine only ever adds time), "
          "except the per-exchange ratio, which is the median of back-to-back pairs run with the box, the "
          "program (or the loop in its place) and the harness each pinned to a processor of its own; each "
          "figure's parts say which. Processor time comes from /proc/<pid>/schedstat, system calls from "
          "/proc/<pid>/io, peak memory from VmHWM in /proc/<pid>/status.\n"
       << "- Against the wire, the denominator \"bytes at 9600 baud + write cycles\" leaves out the box's own I2C "
          "bus time: at 100 kHz a random read takes 48 bus bits (0.48 ms; 38 with a one-byte address) between the "
          "command's last byte and the answer, and a write as many again around its write cycle, plus the polling "
          "that ends the cycle. The protocol "
          "sends the next command only after the answer, so no client can get under about 1.11x (Read, Verify) and "
          "1.07x (Program) of that denominator; its budget of 1.02 cannot hold. The figure that shows what the "
          "program adds is the one beside it: against the box's own time on the virtual clock (the same log "
          "replayed by a client that takes no time), and against the minimal loop on the same pseudo-terminal in "
          "real time, where cobaltine-box's own lateness in waking for each answer is in both.\n"
       << "- The build is Release with -O2: with -O3, g++ 12 reports false -Wrestrict warnings in std::string "
          "concatenation, and warnings are errors. -O2 is also what the shipped RelWithDebInfo build uses.\n";
    md << "\n## What the figures led to\n\n"
       << "Measured on the machine above on 2026-12-22, before and after each change, with the same commands:\n\n"
       << "- Per exchange, 1.21x (over the budget of 1.2) became 1.05x. The serial link read the device 7 times "
          "per answer, 6 of them finding nothing; now it reads once, as the loop does. A "
          "read that comes back short has emptied the device, so the wait polls before it reads and stops "
          "reading after a short read, and ReceiveByte takes what the wait found instead of looking, waiting "
          "and looking three times more. The program's processor time per exchange went from 18 µs to 12 µs "
          "(the loop's: 11 µs).\n"
       << "- Display while waiting: \"Writing...\" before a silent wait showed after 301 ms, now after 41 ms; "
          "Program's \"Error\" report showed at 1.950 s (1.394x of when the tone rules put it), now at 1.400 s "
          "(1.001x); Save's \"Done.\" behind a sounding Beep showed after 274 ms, now after 4 to 8 ms. Coalesced "
          "refreshes held the last change back while the program waited; now an answer slower than 40 ms and a "
          "tone request that has to wait refresh the screen first.\n"
       << fast_read_cpu_change << "\n## Where the fast Read's processor time went\n\n"
       << fast_read_profile;
    md << "\n## How each figure is measured\n\n";
    for (const GroupResult& r : results) md << method_line(*r.group) << "\n";
    return md.str();
}

std::string updated_report(const std::string& page, const Machine& machine, const std::vector<GroupResult>& results,
                           const std::string& command) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    const std::vector<Group> order = all_groups();
    const auto rank = [&order](const std::string& name) {
        std::size_t i = 0;
        while (i < order.size() && order[i].name != name) ++i;
        return i;
    };
    // The group a line belongs to, by the --only name it ends in (a row) or starts with (a
    // method line); npos for any other line.
    const auto row_group = [&](const std::string& line) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (line.starts_with("| ") && line.ends_with(" --only " + order[i].name + "` |")) return i;
        return std::string::npos;
    };
    const auto method_group = [&](const std::string& line) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (line.starts_with("- **") && line.find("** (`--only " + order[i].name + "`): ") != std::string::npos)
                return i;
        return std::string::npos;
    };
    // Replaces the group's lines of one kind, or puts them before the first line of a later
    // group of that kind, or after the last line of that kind.
    const auto replace = [&lines](std::size_t group, const std::vector<std::string>& fresh, const auto& group_of) {
        std::size_t at = std::string::npos, last_of_kind = std::string::npos;
        for (std::size_t i = 0; i < lines.size();) {
            const std::size_t g = group_of(lines[i]);
            if (g == group) {
                if (at == std::string::npos) at = i;
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (g != std::string::npos) {
                last_of_kind = i;
                if (g > group && at == std::string::npos) at = i;
            }
            ++i;
        }
        if (at == std::string::npos) at = last_of_kind == std::string::npos ? lines.size() : last_of_kind + 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
    };
    for (const GroupResult& r : results) {
        const std::size_t group = rank(r.group->name);
        replace(group, figure_rows(r, command), row_group);
        replace(group,
                {method_line(*r.group) + " These rows were measured on " + machine.date + " (" +
                 std::to_string(machine.processors) + " processors) by `" + command + " --only " + r.group->name +
                 " --update FILE`."},
                method_group);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace cobaltine::bench
