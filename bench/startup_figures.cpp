// From the start of the program to its first menu, with no box and with a box (whose
// firmware text ends only after 0.3 s of silence); then the processor time the program
// uses while the menu waits for a key.
#include <string>

#include "groups.hpp"
#include "process_stats.hpp"
#include "program_session.hpp"
#include "support/box_server.hpp"

namespace cobaltine::bench {

namespace {

constexpr int runs = 5;
// In seconds. Taken off only for the ratio in the note, not from the reported time; the note's
// text spells it out as 300 ms, so change both together.
constexpr double firmware_silence = 0.3;
constexpr auto idle_span = std::chrono::seconds(4);

double start_up(const std::string& com1, const std::filesystem::path& folder) {
    ProgramSession program(com1, folder);
    program.wait_for_menu();
    // The clock is read before quit(), so closing the program does not count.
    const double seconds = Seconds(Clock::now() - program.started()).count();
    program.quit();
    return seconds;
}

}  // namespace

Figures startup_figures() {
    WorkFolder folder("startup");
    testing::BoxServerProcess box("chip=24c256,timing=fast");
    std::vector<double> without, with;
    // Both cases take turns within each pass, so a slow change in the machine's load falls on both
    // alike.
    for (int run = 0; run < runs; ++run) {
        without.push_back(start_up("none", folder.path()));
        with.push_back(start_up(box.slave_path(), folder.path()));
    }
    const double alone = median(without);
    const double boxed = median(with);

    // A further session for the idle wait; its own start-up does not enter the medians.
    ProgramSession program(box.slave_path(), folder.path());
    program.wait_for_menu();
    // The counters run from the start of the process, so only the difference of two samples, both
    // taken with the menu up, leaves the start-up work out.
    const ProcessSample before = sample_process(program.pid());
    const Clock::time_point from = Clock::now();
    program.pty().pump_for(idle_span);
    const ProcessSample after = sample_process(program.pid());
    const double wall = Seconds(Clock::now() - from).count();
    // For example, 0.002 s on the processor in 4 s of wall time gives 0.05 %, within the 0.1 %
    // bound.
    const double cpu = std::chrono::duration<double>(after.on_cpu - before.on_cpu).count();
    program.quit();

    // Medians are in seconds: 0.05 without and 0.36 with a box show as 50 ms and 360 ms, ratio
    // (0.36 - 0.3) / 0.05 = 1.2.
    return {
        figure("startup", "Start-up to the first menu, no box", alone * 1000, "ms",
               "from the start of the process until the menu's prompt is on the screen; median of " +
                   std::to_string(runs)),
        figure("startup", "Start-up to the first menu, with a box (fast)", boxed * 1000, "ms",
               "of which 300 ms are the firmware text's closing silence; (with box - 300 ms) / no box = " +
                   format((boxed - firmware_silence) / alone, 2) + "x; median of " + std::to_string(runs)),
        bounded(figure("startup", "CPU while the menu waits for a key, CPU / wall", 100.0 * cpu / wall, "%",
                       seconds_text(cpu) + " on the processor (schedstat) / " + seconds_text(wall) + "; " +
                           std::to_string(after.voluntary_switches - before.voluntary_switches) + " wake-ups"),
                0.1, "< 0.1 %"),
        figure("startup", "Peak memory (VmHWM) at the first menu", static_cast<double>(after.peak_rss_kb), "kB",
               "with a box on COM1"),
    };
}

}  // namespace cobaltine::bench
