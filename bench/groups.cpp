#include "groups.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cobaltine::bench {

Settings& settings() {
    static Settings the_settings;
    return the_settings;
}

std::vector<Group> all_groups() {
    return {
        {"exchange", "Per exchange",
         "A full-chip Read of a 24C256 against `cobaltine-box chip=24c256,timing=fast` on a pseudo-terminal, "
         "through the real `cobaltine` in a pty read back by libvterm (the end-to-end harness), COBALTINE_COM1 = "
         "the box's pty, timed from the Enter after \"R\" until \"Done.\" is on row 7. The minimal loop then "
         "replays the same exchanges from the box log on the same pty, opened with plain termios: one write per "
         "command, poll and read of the answer. The box, the program (then the loop in its place) and the harness run "
         "pinned to three processors. The same runs count the bytes the pty master received during the Read and "
         "read VmHWM.",
         exchange_figures},
        {"rendering", "Terminal rendering",
         "The same fast 24C256 Read, alternately with its output rendered by libvterm and with its output read "
         "from the pty master and thrown away (the end then found as \"Done.\" in the raw bytes).",
         rendering_figures},
        {"wire", "Against the wire, virtual clock",
         "The rig (the whole session on the in-process box on a VirtualClock, `chip=24c256,timing=wire`): Read, "
         "then Program of a 32 KB pattern, then Verify. Each command's virtual time over the time its bytes need "
         "at 9600 baud 8N1 (10 bits a byte, both directions, counted in the box log) plus 5 ms per write command; "
         "and over the box's own time for the same exchanges, which is the same log replayed on a fresh box by a "
         "client that sends each command the instant the answer is in. The box's own time also holds its I2C "
         "bus (100 kHz: 48 bits = 0.48 ms per read of a 24C256) and the write-cycle polling, which the protocol "
         "cannot avoid.",
         wire_virtual_figures},
        {"wire-pty", "Against the wire, pseudo-terminal in real time",
         "`cobaltine-box chip=24c16,timing=wire` on a pty and the real program: Read, Program, Verify, each timed "
         "from Enter to its end text. Denominators as for the virtual clock, and a minimal loop that replays the "
         "command's exchanges on the same pty with plain termios (the floor of the box emulator and the pty in real "
         "time). Processor time of the program during the Read from /proc/<pid>/schedstat (and utime + stime of "
         "/proc/<pid>/stat, in clock ticks).",
         wire_pty_figures},
        {"fast-link", "The fast link: a 24C256 in seconds",
         "The real program in a pty (as for wire-pty) against `cobaltine-box fast,chip=24c256,timing=wire` and "
         "against `cobaltine-avr-box chip=24c256,timing=wire` (the firmware in simavr, paced to 16 MHz), with the "
         "24C256 selected: Read, then Load of a 32 KB pattern, Program and Verify, each timed from Enter to its end "
         "text; three such sessions per box, and of each pass the quickest counts. The physical limit of a Read or "
         "Verify is max(32768 bytes x 9 bits at 400 kHz on I2C, "
         "32768 x 10 bits at the line rate on the UART), of a Program max(32768 x 2 x 9 bits at 400 kHz + 512 page "
         "write cycles x 5 ms, 32768 x 10 bits at the line rate); the line rate is the one the program asked for "
         "in its \"X\" (from the box log). The buffer after the Read must equal the chip, and the chip image "
         "afterwards the pattern. The plain protocol's "
         "times come from the same run: `cobaltine-box` without `fast`, and the firmware with the port option "
         "`fast=off`, the two side by side, each box and each program pinned to a processor of its own "
         "(`--no-plain` leaves them out). Processor time of the program during the fast Read from "
         "/proc/<pid>/schedstat.",
         fast_link_figures},
        {"skip", "The command line's program writes only the pages that differ",
         "The real `cobaltine` run as a script runs it (no terminal) against `cobaltine-box "
         "fast,chip=24c256,timing=wire` holding a 32 KB pattern, each command timed from exec to exit: `read`, "
         "`program` of the same pattern (every page read, none written), `program` of the pattern with one page "
         "changed, and `program --every-page` of that; three such sessions, of each command the quickest counts. "
         "What the one differing page adds is the difference of the two programs' spans in the box log, from the "
         "mode to the leave (the median of the sessions), against one page's time: its 64 bytes twice on the bus "
         "at 400 kHz and one 5 ms write cycle. Then the start-up "
         "of the command line: `cobaltine read` against `cobaltine-box chip=24c256,timing=fast`, from exec to the "
         "time of its first line in the box log (the mode), that log's clock placed on the bench's by a hardware "
         "check \"N\" the bench sends just before; the median of five.",
         skip_figures},
        {"bound", "The command line's program against the better of its two ways",
         "The real `cobaltine` run as a script runs it against `cobaltine-box fast,chip=24c256,timing=wire` and "
         "against `cobaltine-avr-box chip=24c256,timing=wire` (the firmware in simavr, paced to 16 MHz), each "
         "program on a fresh box whose chip holds a 32 KB pattern, timed from exec to exit: `program --every-page`, "
         "then `program` of five images (every page differing, every page equal, page 300 differing, every odd "
         "page differing, pages 256 to 511 differing); three such sessions, of each command the quickest counts. "
         "Writing every page costs W, the --every-page program's time; reading first costs R = H + D x W / 512, "
         "where H is the program of the image the chip holds (every page read, none written) and D the image's "
         "differing pages. R leaves out what reading first loses at each turn from a read to a write (the write "
         "frame cannot go out before the read's answers are in), so it is on the low side and the ratio on the "
         "high side. Each figure is the program's time over min(W, R); its budget is 1.05 on the emulator "
         "and 1.08 on the firmware. The chip must hold the image afterwards and the program must have written "
         "exactly the D pages.",
         program_bound_figures},
        {"startup", "Start-up and waiting at the menu",
         "Time from starting `cobaltine` in a pty until the menu's prompt is on the screen, with COM1 = none and "
         "with COM1 = `cobaltine-box timing=fast`. Then, at the menu, processor time over 4 s of waiting for a key "
         "(schedstat) and the number of times the program woke up.",
         startup_figures},
        {"buffer", "Buffer commands",
         "Clear (5), Load (2) and Save (3) with the 24C256 selected, 32768 bytes each, on the real program in a "
         "pty. System calls from /proc/<pid>/io (syscw, syscr) around each command; they include the terminal's "
         "writes.",
         buffer_figures},
        {"display", "Display while waiting",
         "The real program in a pty; texts drawn just before a long wait, timed from Enter until they are on the "
         "screen. A box answering \"N\" and then nothing (`drop=2`): Program shows \"Writing...\" and address "
         "0000, waits 0.3 s for each of three tries and reports \"Error\" when the second RetryPause has run out "
         "(0.3 s + 2 x 10 ticks = 1.399 s), while its closing Beep waits for the third. Then Save right after Load, "
         "so that its closing Beep waits for the Load's.",
         display_figures},
        {"micro", "In-process cost of an exchange",
         "Google Benchmark: the whole Read command in the rig on the built-in box without delays (screen model, "
         "AddressCounter, buffer file, protocol, ReceiveByte) against a loop that sends the same commands to the "
         "same box directly. Processor time only; no terminal and no pty.",
         micro_figures},
    };
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string format(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string seconds_text(double seconds) {
    const double magnitude = std::fabs(seconds);
    if (magnitude < 0.5e-9) return "0 ns";
    if (magnitude >= 1) return format(seconds, 3) + " s";
    if (magnitude >= 1e-3) return format(seconds * 1e3, 2) + " ms";
    if (magnitude >= 1e-6) return format(seconds * 1e6, 2) + " µs";
    return format(seconds * 1e9, 0) + " ns";
}

}  // namespace cobaltine::bench
