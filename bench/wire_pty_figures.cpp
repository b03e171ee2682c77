// Read, Program and Verify of a 24C16 against cobaltine-box at wire timing, in real time on
// a pseudo-terminal: each command's time over the time its bytes need at 9600 baud plus
// the chip's write cycles, and over a minimal loop that replays the same exchanges on the
// same terminal. The Read also gives the processor time the program uses while it waits.
#include <string>

#include "box_log_replay.hpp"
#include "groups.hpp"
#include "process_stats.hpp"
#include "program_session.hpp"
#include "support/box_server.hpp"

namespace cobaltine::bench {

namespace {

constexpr std::size_t chip_size = 2048;

struct Command {
    std::string letter;
    std::string name;
    std::string done_text;
};

struct Measured {
    Command command;
    double seconds = 0;
    std::size_t first = 0;  // its lines in the box log
    std::size_t last = 0;
    ReplayResult loop;  // the same lines replayed by the minimal loop
};

struct ReadLoad {
    double seconds = 0;
    double cpu = 0;        // schedstat
    double cpu_ticks = 0;  // utime + stime
    double wakeups = 0;
    std::uint64_t terminal_bytes = 0;
};

const Command read_command{"R", "Read", "Done."};
const Command program_command{"P", "Program", "Done."};
const Command verify_command{"V", "Verify", "Ok."};

// One session of the program running the commands, then the minimal loop replaying each
// command's exchanges on the same terminal (the program has let go of it by then).
std::vector<Measured> run_round(const testing::BoxServerProcess& box, const WorkFolder& folder,
                                const std::filesystem::path& log_path, const std::vector<Command>& commands,
                                ReadLoad& load) {
    std::vector<Measured> measured;
    {
        ProgramSession program(box.slave_path(), folder.path());
        program.select_type('6', "24C16");
        for (const Command& command : commands) {
            Measured m;
            m.command = command;
            m.first = read_box_log(log_path.string()).size();
            const std::uint64_t bytes_before = program.pty().output_bytes();
            const ProcessSample before = sample_process(program.pid());
            m.seconds = program.timed_command(command.letter, 7, command.done_text).count();
            const ProcessSample after = sample_process(program.pid());
            if (command.letter == read_command.letter) {
                load.seconds = m.seconds;
                load.cpu = std::chrono::duration<double>(after.on_cpu - before.on_cpu).count();
                load.cpu_ticks = ticks_to_seconds(after.cpu_ticks - before.cpu_ticks);
                load.wakeups = static_cast<double>(after.voluntary_switches - before.voluntary_switches);
                load.terminal_bytes = program.pty().output_bytes() - bytes_before;
            }
            program.dismiss();
            m.last = read_box_log(log_path.string()).size();
            measured.push_back(m);
        }
        program.quit();
    }
    const auto log = read_box_log(log_path.string());
    for (Measured& m : measured) m.loop = pty_replay(box.slave_path(), log, m.first, m.last);
    return measured;
}

}  // namespace

Figures wire_pty_figures() {
    WorkFolder folder("wire-pty");
    const auto image = folder / "chip.bin";
    const auto log_path = folder / "box.log";
    write_file(image, chip_pattern(chip_size));
    const std::string options = "chip=24c16,timing=wire,image=" + image.string();
    testing::BoxServerProcess box(options + ",log=" + log_path.string());

    // The Read and the Verify twice, the long Program once; of each the better run counts,
    // since other work on the machine only ever adds time.
    ReadLoad first_load, second_load;
    std::vector<Measured> measured =
        run_round(box, folder, log_path, {read_command, program_command, verify_command}, first_load);
    for (const Measured& again : run_round(box, folder, log_path, {read_command, verify_command}, second_load))
        for (Measured& m : measured)
            if (m.command.letter == again.command.letter &&
                again.seconds / again.loop.elapsed.count() < m.seconds / m.loop.elapsed.count())
                m = again;

    Figures figures;
    const auto log = read_box_log(log_path.string());
    for (const Measured& m : measured) {
        const WireTime wire = wire_time(log, m.first, m.last);
        const double box_own = virtual_replay(options, log, m.first, m.last).count();
        std::string parts = seconds_text(m.seconds) + " / (" + std::to_string(wire.bytes_in + wire.bytes_out) +
                            " bytes: " + seconds_text(wire.bytes_time.count());
        if (wire.writes > 0)
            parts += " + " + std::to_string(wire.writes) + " write cycles: " + seconds_text(wire.write_cycles.count());
        parts += "); the box's own time for them (I2C bus and write polling included) is " + seconds_text(box_own);
        figures.push_back(bounded(figure("wire-pty",
                                         "Against the wire, pty in real time: 24C16 " + m.command.name +
                                             ", total / (bytes at 9600 baud + write cycles)",
                                         m.seconds / wire.total().count(), "x", parts),
                                  1.02, "<= 1.02"));
        figures.push_back(bounded(
            figure("wire-pty", "Against the wire, pty in real time: 24C16 " + m.command.name + ", total / minimal loop",
                   m.seconds / m.loop.elapsed.count(), "x",
                   seconds_text(m.seconds) + " / " + seconds_text(m.loop.elapsed.count()) + " for the same " +
                       std::to_string(m.last - m.first) + " exchanges replayed with plain termios" +
                       (m.loop.missing ? ", " + std::to_string(m.loop.missing) + " unanswered" : "") +
                       (m.command.letter == program_command.letter ? "; one run" : "; the better of two runs")),
            1.02, "<= 1.02"));
    }

    const Measured& read = measured.front();
    const ReadLoad& load =
        first_load.cpu / first_load.seconds > second_load.cpu / second_load.seconds ? first_load : second_load;
    const auto exchanges = static_cast<double>(read.last - read.first);
    figures.push_back(bounded(
        figure("wire-pty", "CPU while waiting: wire-timed 24C16 Read, CPU / wall", 100.0 * load.cpu / load.seconds, "%",
               seconds_text(load.cpu) + " on the processor (schedstat; utime+stime " + seconds_text(load.cpu_ticks) +
                   ") / " + seconds_text(load.seconds) + ", the higher of two runs; " +
                   format(load.wakeups / exchanges, 2) +
                   " wake-ups per exchange. The minimal loop for the same exchanges: " +
                   format(100.0 * read.loop.on_cpu.count() / read.loop.elapsed.count(), 2) + " %, " +
                   format(static_cast<double>(read.loop.wakeups) / exchanges, 2) + " wake-ups per exchange"),
        2.0, "< 2 %"));
    figures.push_back(
        figure("wire-pty", "Terminal traffic per AddressCounter update (wire-timed 24C16 Read)",
               static_cast<double>(load.terminal_bytes) / static_cast<double>(chip_size), "bytes",
               std::to_string(load.terminal_bytes) + " bytes / " + std::to_string(chip_size) + " updates"));
    return figures;
}

}  // namespace cobaltine::bench
