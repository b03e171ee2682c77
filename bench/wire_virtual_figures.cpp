// Read, Program and Verify of a 24C256 against the built-in box at wire timing on the
// virtual clock: the program's whole time for each command over the time its bytes need
// at 9600 baud plus the chip's write cycles, and over the box's own time for the same
// exchanges (the same log replayed by a client that adds nothing).
#include <stdexcept>
#include <string>

#include "box_log_replay.hpp"
#include "groups.hpp"
#include "program_session.hpp"
#include "support/rig.hpp"

namespace cobaltine::bench {

namespace {

constexpr std::size_t chip_size = 32768;
const std::string box_options = "chip=24c256,timing=wire";

struct Command {
    std::string letter;
    std::string name;
    std::string done_text;
};

}  // namespace

Figures wire_virtual_figures() {
    testing::Rig rig({.com1 = box_options});
    rig.start_up();
    rig.type_line("T");
    rig.type("0");  // the dialog's key for the 24C256
    rig.menu_pass();
    if (rig.session.state.end_address() != static_cast<int>(chip_size) - 1)
        throw std::runtime_error("type select: " + rig.screen_text());

    Figures figures;
    for (const Command& command :
         {Command{"R", "Read", "Done."}, Command{"P", "Program", "Done."}, Command{"V", "Verify", "Ok."}}) {
        if (command.letter == "P") rig.set_buffer(chip_pattern(chip_size));
        const std::size_t first = rig.timed_log_lines().size();
        const double started = rig.seconds();
        rig.type_line(command.letter);
        rig.type(" ");  // the key for the closing wait
        rig.menu_pass();
        const double total = rig.seconds() - started;
        if (rig.row(7).find(command.done_text) == std::string::npos)
            throw std::runtime_error(command.name + " did not end with " + command.done_text + ":\n" +
                                     rig.screen_text());

        const auto log = parse_box_log(rig.box(1).log_text());
        const WireTime wire = wire_time(log, first, log.size());
        const double box_own = virtual_replay(box_options, log, first, log.size()).count();
        const std::string exchanged = std::to_string(wire.bytes_in) + " bytes out, " + std::to_string(wire.bytes_out) +
                                      " in: " + seconds_text(wire.bytes_time.count());
        const std::string cycles = wire.writes > 0 ? " + " + std::to_string(wire.writes) +
                                                         " write cycles: " + seconds_text(wire.write_cycles.count())
                                                   : "";
        figures.push_back(bounded(
            figure(
                "wire",
                "Against the wire, virtual clock: 24C256 " + command.name +
                    ", total / (bytes at 9600 baud + write cycles)",
                total / wire.total().count(), "x",
                seconds_text(total) + " / (" + exchanged + cycles +
                    "); the box's I2C bus time and write-cycle polling, which this denominator leaves out, come to " +
                    seconds_text(box_own - wire.total().count()) +
                    " (total - denominator = " + seconds_text(total - wire.total().count()) + ")"),
            1.02, "<= 1.02"));
        figures.push_back(bounded(
            figure("wire", "Against the wire, virtual clock: 24C256 " + command.name + ", total / the box's own time",
                   total / box_own, "x",
                   seconds_text(total) + " / " + seconds_text(box_own) + " (difference " +
                       seconds_text(total - box_own) +
                       "): the same exchanges replayed by a client that takes no time; bytes, I2C bus at 100 kHz "
                       "and write-cycle polling"),
            1.02, "<= 1.02"));
    }
    return figures;
}

}  // namespace cobaltine::bench
