// A full-chip Read of a 24C256 on a box without delays: the program's real path (the
// binary in a pseudo-terminal, read back by libvterm, the box behind a second one) against
// a loop that sends the same commands and reads the same answers with plain termios.
// The same runs give the terminal traffic of the Read and the program's peak memory.
#include <algorithm>
#include <string>

#include "box_log_replay.hpp"
#include "groups.hpp"
#include "placement.hpp"
#include "process_stats.hpp"
#include "program_session.hpp"
#include "support/box_server.hpp"

namespace cobaltine::bench {

namespace {

constexpr std::size_t chip_size = 32768;
// An odd count, so one measured pair lies in the middle of the ordered ratios.
constexpr int runs = 7;

}  // namespace

// Runs program and loop in turn against one box process and keeps the results in parallel vectors,
// one element per run. Figures are built after the last run, so an exception on the way yields
// none.
Figures exchange_figures() {
    WorkFolder folder("exchange");
    const auto image = folder / "chip.bin";
    const auto log_path = folder / "box.log";
    write_file(image, chip_pattern(chip_size));
    // The box stays up for all the runs and its log is read again in each, which is why every run
    // works with an index into the log and not with the whole of it.
    testing::BoxServerProcess box("chip=24c256,timing=fast,image=" + image.string() + ",log=" + log_path.string());
    const Placement placement;
    placement.box(box.pid());

    std::vector<double> program_seconds, loop_seconds, terminal_bytes, reads, writes, cpu, wakeups, loop_cpu,
        loop_wakeups;
    std::int64_t peak_kb = 0;
    std::size_t exchanges = 0, missing = 0;
    for (int run = 0; run < runs; ++run) {
        // Declared outside the block because the replay needs it after the session is gone. The
        // block ends the program before the loop opens the same terminal, so the two do not
        // compete for answers.
        std::size_t first = 0;
        {
            placement.watching();
            ProgramSession program(box.slave_path(), folder.path());
            placement.program(program.pid());
            program.select_type('0', "24C256");
            // Taken after the chip is selected: entries logged up to here belong to startup and
            // selection, or to earlier runs, and are kept out of the replay.
            first = read_box_log(log_path.string()).size();
            const std::uint64_t bytes_before = program.pty().output_bytes();
            // Startup and selection are already in these counters, and subtracting them leaves the
            // Read.
            const ProcessSample before = sample_process(program.pid());
            program_seconds.push_back(program.timed_command("R", 7, "Done.").count());
            const ProcessSample after = sample_process(program.pid());
            terminal_bytes.push_back(static_cast<double>(program.pty().output_bytes() - bytes_before));
            reads.push_back(static_cast<double>(after.read_calls - before.read_calls));
            writes.push_back(static_cast<double>(after.write_calls - before.write_calls));
            wakeups.push_back(static_cast<double>(after.voluntary_switches - before.voluntary_switches));
            cpu.push_back(std::chrono::duration<double>(after.on_cpu - before.on_cpu).count());
            // A peak cannot be split by subtraction like the counters, so this one covers the
            // process from its start; the largest over the runs is kept.
            peak_kb = std::max(peak_kb, after.peak_rss_kb);
            program.dismiss();
            program.quit();
        }
        const auto log = read_box_log(log_path.string());
        // Overwritten in each run, so the per-exchange values below divide by the count of the
        // last one.
        exchanges = log.size() - first;
        placement.looping();
        // Replays the entries this run's program has just caused, up to the end of the log as read
        // after it quit.
        const ReplayResult loop = pty_replay(box.slave_path(), log, first, log.size());
        missing += loop.missing;
        loop_seconds.push_back(loop.elapsed.count());
        loop_cpu.push_back(loop.on_cpu.count());
        loop_wakeups.push_back(static_cast<double>(loop.wakeups));
    }
    // A missing answer costs the loop its full wait of 300 ms. That would enlarge the divisor and
    // make the program look better than it is, so a single one in any run rejects the whole
    // measurement.
    if (missing > 0) throw std::runtime_error("the minimal loop missed " + std::to_string(missing) + " answers");

    std::vector<double> ratios;
    // Pairs by run: 1.1 s for the program and 1.0 s for the loop in the same run give 1.1.
    for (std::size_t i = 0; i < program_seconds.size(); ++i) ratios.push_back(program_seconds[i] / loop_seconds[i]);
    // Each pair ran back to back under the same conditions; the median of their ratios is
    // the figure, the best run of each side is shown beside it.
    const double program = *std::min_element(program_seconds.begin(), program_seconds.end());
    const double loop = *std::min_element(loop_seconds.begin(), loop_seconds.end());
    const double n = static_cast<double>(exchanges);
    const double bytes = median(terminal_bytes);
    Figures figures;
    // The two best times may come from different runs, so their quotient need not equal the
    // figure. The medians of calls, wakeups and processor time are likewise taken separately.
    figures.push_back(bounded(
        figure("exchange", "Per exchange: fast 24C256 Read, program / minimal loop", median(ratios), "x",
               "the median of " + std::to_string(runs) + " back-to-back pairs; best runs " + seconds_text(program) +
                   " / " + seconds_text(loop) + " for " + std::to_string(exchanges) + " exchanges (" +
                   seconds_text(program / n) + " / " + seconds_text(loop / n) +
                   " each). Per exchange the program made " + format(median(reads) / n, 2) + " read and " +
                   format(median(writes) / n, 2) + " write calls (the loop: 1 poll, 1 read, 1 write), woke " +
                   format(median(wakeups) / n, 2) + " times (the loop: " + format(median(loop_wakeups) / n, 2) +
                   ") and ran " + seconds_text(median(cpu) / n) +
                   " on the processor (the loop: " + seconds_text(median(loop_cpu) / n) + "); " + placement.text()),
        1.2, "<= 1.2"));
    figures.push_back(
        figure("exchange", "Terminal traffic: whole fast 24C256 Read", bytes, "bytes",
               "what the pty master received from Enter to \"Done.\"; median of " + std::to_string(runs)));
    // Spreads the traffic over one update per chip byte: 65536 bytes received would give 2 per
    // update. Other drawing during the Read is included.
    figures.push_back(figure("exchange", "Terminal traffic per AddressCounter update (fast Read)",
                             bytes / static_cast<double>(chip_size), "bytes",
                             format(bytes, 0) + " bytes / " + std::to_string(chip_size) + " updates"));
    figures.push_back(figure("exchange", "Peak memory (VmHWM) after a 24C256 Read", static_cast<double>(peak_kb), "kB",
                             "largest of " + std::to_string(runs) + " runs"));
    return figures;
}

}  // namespace cobaltine::bench
