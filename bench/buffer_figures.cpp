// Clear, Load and Save of a 32 KB buffer (the 24C256 selected): the time from Enter to the
// command's end and the program's system calls meanwhile (/proc/<pid>/io). The write calls
// include the few that update the terminal.
#include <string>

#include "groups.hpp"
#include "process_stats.hpp"
#include "program_session.hpp"
#include "support/box_server.hpp"

namespace cobaltine::bench {

namespace {

constexpr std::size_t buffer_size = 32768;
// Far below one call per byte: a few for the file and a few for the terminal.
constexpr double call_budget = 64;

// Works on differences between two samples of the same process, so the counters' values before the
// command do not matter. The caller supplies the terminal bytes from the pty's own count. The
// figure and its limit rest on the write calls; reads, bytes and time appear in the text only.
Figure buffer_figure(const std::string& command, double seconds, const ProcessSample& before,
                     const ProcessSample& after, std::uint64_t terminal_bytes) {
    const auto writes = after.write_calls - before.write_calls;
    const auto reads = after.read_calls - before.read_calls;
    const auto written = after.bytes_written - before.bytes_written;
    return bounded(
        figure("buffer", command + " of a 32 KB buffer: write system calls", static_cast<double>(writes), "calls",
               std::to_string(writes) + " write calls (file and terminal together) and " + std::to_string(reads) +
                   " read calls; " + std::to_string(written) + " bytes written, " + std::to_string(terminal_bytes) +
                   " of them to the terminal; " + seconds_text(seconds) + " from Enter to its end"),
        call_budget, "<= 64 (one per byte would be 32768)");
}

}  // namespace

Figures buffer_figures() {
    WorkFolder folder("buffer");
    const std::string content = chip_pattern(buffer_size);
    write_file(folder / "in.bin", content);
    // The box has to exist before the session, which is started on its terminal path and in the
    // folder that already holds in.bin.
    testing::BoxServerProcess box("chip=24c256,timing=fast");
    ProgramSession program(box.slave_path(), folder.path());
    program.select_type('0', "24C256");
    Figures figures;

    {  // Clear: no message and no key; the menu comes back.
        // Sampled before the key is sent, so the handling of the choice itself counts as part of
        // Clear.
        const ProcessSample before = sample_process(program.pid());
        const std::uint64_t shown = program.pty().output_bytes();
        const Clock::time_point entered = program.enter_choice("5");
        program.wait_for_menu();
        // The time is fixed before the second sample is taken, which keeps the cost of reading the
        // process counters out of it.
        const double seconds = Seconds(Clock::now() - entered).count();
        figures.push_back(buffer_figure("Clear", seconds, before, sample_process(program.pid()),
                                        program.pty().output_bytes() - shown));
        // Compares the whole buffer file, so a Clear that is quick because it does too little ends
        // the run with an exception instead of yielding a good figure.
        if (read_file(folder / "_BUFFER.$$$") != std::string(buffer_size, '\xFF'))
            throw std::runtime_error("Clear did not leave 32768 bytes FFh");
    }
    // Runs one command that asks for a file name and adds its figure. Sampling and timing begin
    // once the prompt is up, so opening the prompt is left out, unlike for Clear, where they begin
    // at the menu choice.
    const auto file_command = [&](const std::string& choice, const std::string& name, const std::string& end_text,
                                  const std::string& title) {
        program.enter_choice(choice);
        program.wait_for("the file name prompt", [](const e2e::PtySession& s) { return s.contains("File name:"); });
        const ProcessSample before = sample_process(program.pid());
        const std::uint64_t shown = program.pty().output_bytes();
        const Clock::time_point entered = Clock::now();
        program.pty().send(name + "\r");
        program.wait_for(end_text, [end_text](const e2e::PtySession& s) { return s.contains(end_text); });
        const double seconds = Seconds(Clock::now() - entered).count();
        figures.push_back(
            buffer_figure(title, seconds, before, sample_process(program.pid()), program.pty().output_bytes() - shown));
        // Comes after the figure is stored, so the key and the redrawing it causes are not
        // counted, and the next choice does not meet the old message.
        program.dismiss();
    };
    // The end address is the last one filled: 32768 bytes from 0000h end at 7FFFh.
    file_command("2", "in.bin", "End address: 7FFFh", "Load");
    if (read_file(folder / "_BUFFER.$$$") != content) throw std::runtime_error("Load did not copy the file");
    // Has to follow Load: the comparison below expects the buffer to hold what Load put there, not
    // the FFh bytes left by Clear.
    file_command("3", "out.bin", "Done.", "Save");
    if (read_file(folder / "out.bin") != content) throw std::runtime_error("Save did not write the buffer");
    program.quit();
    return figures;
}

}  // namespace cobaltine::bench
