// The command line's program against the better of its two ways, on images that differ
// everywhere, nowhere, in one page, in every other page and in the second half: against the
// emulator's fast link and against the firmware in simulation. Writing every page costs what
// `program --every-page` takes; reading first costs what a program of an image the chip
// already holds takes (every page read, none written) and, for each page that differs, a
// page of the --every-page program. The bound is taken without the backup that a program
// keeps first (--no-backup), since the backup needs the read; the program with its backup is
// given beside it.
#include <algorithm>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "groups.hpp"
#include "program_session.hpp"
#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"

namespace cobaltine::bench {

namespace {

constexpr std::size_t chip_size = 32768;
constexpr std::size_t page_size = 64;
constexpr std::size_t pages = chip_size / page_size;
// Of each command the quickest run counts: other work on the machine only ever adds time.
constexpr int sessions = 3;

struct Image {
    const char* name;
    std::function<bool(std::size_t page)> differs;
};

const Image images[] = {
    {"every page differing", [](std::size_t) { return true; }},
    {"every page equal", [](std::size_t) { return false; }},
    {"one page differing", [](std::size_t page) { return page == 300; }},
    {"alternate pages differing", [](std::size_t page) { return page % 2 == 1; }},
    {"first half equal, second half differing", [](std::size_t page) { return page >= pages / 2; }},
};
constexpr std::size_t image_count = std::size(images);
constexpr std::size_t held_image = 1;

struct Setup {
    std::string name;
    testing::BoxProgram program;
    std::string options;
    double budget;
};

std::size_t differing_pages(const Image& image) {
    std::size_t count = 0;
    for (std::size_t page = 0; page < pages; ++page) count += image.differs(page) ? 1 : 0;
    return count;
}

std::string image_bytes(const std::string& chip, const Image& image) {
    std::string bytes = chip;
    for (std::size_t a = 0; a < bytes.size(); ++a)
        if (image.differs(a / page_size)) bytes[a] = static_cast<char>(~bytes[a]);
    return bytes;
}

struct Programmed {
    double seconds = 0;
    int pages_written = -1;
};

// One program from exec to exit, on a fresh box whose chip holds the pattern.
Programmed program_once(const Setup& setup, const WorkFolder& folder, const std::string& image,
                        const std::vector<std::string>& more) {
    const std::string chip = chip_pattern(chip_size);
    write_file(folder / "chip.bin", chip);
    write_file(folder / "image.bin", image);
    testing::BoxServerProcess box(setup.program, setup.options + ",image=" + (folder / "chip.bin").string());
    std::vector<std::string> arguments{
        "program", (folder / "image.bin").string(), "-p", box.slave_path(), "-t", "24c256", "-q", "--json"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const Clock::time_point from = Clock::now();
    const testing::CommandOutcome outcome = testing::run_command(
        e2e::bin_path("cobaltine"), arguments, {{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}});
    const double seconds = Seconds(Clock::now() - from).count();
    box.stop();
    if (outcome.status != 0)
        throw std::runtime_error("cobaltine program ended with " + std::to_string(outcome.status) + ": " + outcome.err);
    if (read_file(folder / "chip.bin") != image) throw std::runtime_error("the chip does not hold the image");
    return {seconds, nlohmann::json::parse(outcome.out)["ports"][0]["pages_written"].get<int>()};
}

// The quickest of each command over the sessions: the images' programs without and with
// their backup, and the --every-page one.
struct Best {
    std::vector<Programmed> programs = std::vector<Programmed>(image_count);
    std::vector<double> with_backup = std::vector<double>(image_count);
    double every_page = 0;
};

Best measure(const Setup& setup) {
    WorkFolder folder("bound");
    const std::string chip = chip_pattern(chip_size);
    Best best;
    const auto keep = [](double& kept, double seconds) { kept = kept == 0 ? seconds : std::min(kept, seconds); };
    for (int session = 0; session < sessions; ++session) {
        keep(best.every_page,
             program_once(setup, folder, image_bytes(chip, images[0]), {"--every-page", "--no-backup"}).seconds);
        for (std::size_t i = 0; i < image_count; ++i) {
            const Programmed p = program_once(setup, folder, image_bytes(chip, images[i]), {"--no-backup"});
            keep(best.programs[i].seconds, p.seconds);
            best.programs[i].pages_written = p.pages_written;
            keep(best.with_backup[i], program_once(setup, folder, image_bytes(chip, images[i]), {}).seconds);
        }
    }
    return best;
}

void add_figures(Figures& figures, const Setup& setup, const Best& best) {
    const double write_every = best.every_page;
    const double held = best.programs[held_image].seconds;
    for (std::size_t i = 0; i < image_count; ++i) {
        const std::size_t differing = differing_pages(images[i]);
        if (best.programs[i].pages_written != static_cast<int>(differing))
            throw std::runtime_error(std::string("the program of ") + images[i].name + " wrote " +
                                     std::to_string(best.programs[i].pages_written) + " pages, not " +
                                     std::to_string(differing));
        const double read_first = held + static_cast<double>(differing) * write_every / pages;
        const double better = std::min(write_every, read_first);
        const double seconds = best.programs[i].seconds;
        figures.push_back(bounded(
            figure("bound",
                   "Program, " + setup.name + ", 24C256 with " + images[i].name + " / the better of its two ways",
                   seconds / better, "x",
                   seconds_text(seconds) + " (" + std::to_string(differing) +
                       " pages written) / min(write every page " + seconds_text(write_every) + ", read first " +
                       seconds_text(held) + " + " + std::to_string(differing) + " x " + seconds_text(write_every) +
                       " / 512 = " + seconds_text(read_first) + ") = " + seconds_text(better) + "; the best of " +
                       std::to_string(sessions) + " runs, each from exec to exit"),
            setup.budget, "<= " + format(setup.budget, 2)));
        const double backed_up = best.with_backup[i];
        figures.push_back(figure(
            "bound", "Program, " + setup.name + ", 24C256 with " + images[i].name + ", with its backup / without",
            backed_up / seconds, "x",
            seconds_text(backed_up) + " / " + seconds_text(seconds) + "; the best of " + std::to_string(sessions) +
                " runs, each from exec to exit"));
    }
}

}  // namespace

Figures program_bound_figures() {
    std::vector<Setup> setups{{"cobaltine-box fast", testing::emulator_box(), "fast,chip=24c256,timing=wire", 1.05}};
    if (testing::avr_box_available())
        setups.push_back({"firmware at 16 MHz", testing::avr_box(), "chip=24c256,timing=wire", 1.08});
    else std::cout << "   (no cobaltine-avr-box in this build: the emulator only)" << std::endl;
    Figures figures;
    for (const Setup& setup : setups) add_figures(figures, setup, measure(setup));
    return figures;
}

}  // namespace cobaltine::bench
