// Whether what the program has drawn reaches the screen while it waits. Refreshes are
// coalesced, so the last change before a wait may be held back; these figures time, on the
// real program in a pty, texts that are drawn just before a long wait:
//   - "Writing..." and the first address, with a box that answers "N" and then nothing, so
//     the first write's answer is waited for 0.3 s;
//   - the "Error" report of that Program, which the tone rules put at the end of the second
//     RetryPause (0.3 s + 2 x 10 ticks), while the closing Beep waits for the third;
//   - Save's "Done." while the Beep of the Load just before it still sounds.
#include <string>

#include "groups.hpp"
#include "program_session.hpp"
#include "services/clock.hpp"
#include "support/box_server.hpp"

namespace cobaltine::bench {

namespace {

constexpr double answer_limit = 0.3;
constexpr int retry_pause_ticks = 10;

}  // namespace

Figures display_figures() {
    WorkFolder folder("display");
    Figures figures;
    {
        // drop=2: "N" is answered, "C" has no answer, every write after them goes unanswered.
        testing::BoxServerProcess box("chip=24c02,timing=fast,drop=2");
        ProgramSession program(box.slave_path(), folder.path());
        program.wait_for_menu();
        const Clock::time_point entered = program.enter_choice("P");
        program.wait_for("\"Writing...\" and the address 0000", [](const e2e::PtySession& s) {
            return s.row_text(6).find("Writing...") != std::string::npos &&
                   s.row_text(9).find("0000") != std::string::npos;
        });
        const double writing = Seconds(Clock::now() - entered).count();
        program.wait_for("the Error report", row_shows(7, "Error"));
        const double report = Seconds(Clock::now() - entered).count();
        program.dismiss();
        program.quit();

        const double pause = retry_pause_ticks * std::chrono::duration<double>(clock_tick).count();
        const double due = answer_limit + 2 * pause;
        figures.push_back(figure("display", "Display: \"Writing...\" and the first address before a silent wait",
                                 writing * 1000, "ms",
                                 "from Enter until both are on the screen; the program then waits 0.3 s for the "
                                 "first write's answer"));
        figures.push_back(bounded(
            figure("display", "Display: Program's \"Error\" report, shown / due by the tone rules", report / due, "x",
                   seconds_text(report) + " from Enter / " + seconds_text(due) +
                       " (0.3 s, then the second RetryPause's end; the closing Beep waits "
                       "for the third, until " +
                       seconds_text(due + pause) + ")"),
            1.05, "<= 1.05"));
    }
    {
        testing::BoxServerProcess box("chip=24c256,timing=fast");
        write_file(folder / "in.bin", chip_pattern(32768));
        ProgramSession program(box.slave_path(), folder.path());
        program.select_type('0', "24C256");
        // Returns when the command's file name went in and when its end text was on the screen.
        const auto file_command = [&](const std::string& choice, const std::string& name, const std::string& end_text) {
            program.enter_choice(choice);
            program.wait_for("the file name prompt", [](const e2e::PtySession& s) { return s.contains("File name:"); });
            const Clock::time_point entered = Clock::now();
            program.pty().send(name + "\r");
            program.wait_for(end_text, [end_text](const e2e::PtySession& s) { return s.contains(end_text); });
            const Clock::time_point shown = Clock::now();
            program.dismiss();
            return std::pair{entered, shown};
        };
        const auto load = file_command("2", "in.bin", "End address: 7FFFh");
        const auto save = file_command("3", "out.bin", "Done.");
        const double beep = 5 * std::chrono::duration<double>(clock_tick).count();
        figures.push_back(figure("display", "Display: Save's \"Done.\" while the Load's Beep still sounds",
                                 Seconds(save.second - save.first).count() * 1000, "ms",
                                 "from the Enter after the file name until \"Done.\" is on the screen; that Enter "
                                 "went in " +
                                     seconds_text(Seconds(save.first - load.second).count()) +
                                     " after the Load's end, inside its Beep of " + seconds_text(beep)));
        program.quit();
    }
    return figures;
}

}  // namespace cobaltine::bench
