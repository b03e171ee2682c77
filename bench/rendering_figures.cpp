// Whether the terminal holds the program up: the same fast 24C256 Read with its output
// rendered by libvterm, and with the output taken from the pty master and thrown away
// unread (the end is then found as the text "Done." in the raw output). Runs alternate.
#include <algorithm>
#include <string>

#include "groups.hpp"
#include "program_session.hpp"
#include "support/box_server.hpp"

namespace cobaltine::bench {

namespace {

constexpr std::size_t chip_size = 32768;
constexpr int runs = 5;

Seconds timed_read(const std::string& box_path, const std::filesystem::path& folder, bool rendered) {
    ProgramSession program(box_path, folder);
    program.select_type('0', "24C256");
    if (rendered) return program.timed_command("R", 7, "Done.");

    std::string tail;
    bool done = false;
    const Clock::time_point entered = program.enter_choice("R");
    program.pty().set_rendering(false, [&](std::string_view chunk) {
        tail += chunk;
        if (tail.find("Done.") != std::string::npos) done = true;
        if (tail.size() > 64) tail.erase(0, tail.size() - 8);
    });
    program.wait_for("\"Done.\" in the raw output", [&](const e2e::PtySession&) { return done; });
    return Clock::now() - entered;  // the session ends with the program killed
}

}  // namespace

Figures rendering_figures() {
    WorkFolder folder("rendering");
    const auto image = folder / "chip.bin";
    write_file(image, chip_pattern(chip_size));
    testing::BoxServerProcess box("chip=24c256,timing=fast,image=" + image.string());

    std::vector<double> rendered, discarded;
    for (int run = 0; run < runs; ++run) {
        rendered.push_back(timed_read(box.slave_path(), folder.path(), true).count());
        discarded.push_back(timed_read(box.slave_path(), folder.path(), false).count());
    }
    // Other work on the machine only ever adds time, so the best run of each is the figure.
    const double r = *std::min_element(rendered.begin(), rendered.end());
    const double d = *std::min_element(discarded.begin(), discarded.end());
    return {bounded(figure("rendering", "Terminal: fast 24C256 Read rendered / output discarded", r / d, "x",
                           seconds_text(r) + " rendered by libvterm / " + seconds_text(d) +
                               " with the pty's output thrown away unread; the best of " + std::to_string(runs) +
                               " runs each, alternating"),
                    1.1, "<= 1.1")};
}

}  // namespace cobaltine::bench
