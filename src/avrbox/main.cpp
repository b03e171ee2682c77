// cobaltine-avr-box: the open box's firmware running in a simulated ATmega328P, behind a
// pseudo-terminal, with the command line of cobaltine-box. The slave's path is the first
// line on stdout; map a COM port to it (or to the --link symlink).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "avrbox/avr_box_server.hpp"
#include "box/server/pseudo_terminal.hpp"
#include "box/server/terminal_link.hpp"
#include "box/server/termination.hpp"
#include "services/failure.hpp"
#include "sim/box_options.hpp"

namespace {

constexpr const char* usage_text = R"(Usage: cobaltine-avr-box [--link PATH] [--firmware ELF] [--figures] [OPTIONS]

Runs the box firmware in a simulated ATmega328P at 16 MHz behind a pseudo-terminal. Prints
the terminal's path as the first line on stdout, then serves the box until SIGTERM or SIGINT.
The line runs at the rate the firmware sets (9600, or its fast link's); a byte that the PC
sends at another rate, as the terminal's settings tell, is lost.

  --link PATH      also make PATH a symbolic link to the terminal (removed on exit)
  --firmware ELF   the firmware to run (default: the one this build made)
  --figures        at the end, print on stderr the cycles simulated and how fast
  --help           show this text

OPTIONS, comma-separated (several arguments are joined with commas):
)";
// After the options' lines, which come from the box options' table.
constexpr const char* usage_notes =
    R"(Numbers: decimal (255) or hex (0xFF, FFh). The firmware answers for itself, so the
emulator's version, silent, drop and stray are not options here.
)";

int usage_error(const std::string& message) {
    std::cerr << "cobaltine-avr-box: " << message << "\nTry cobaltine-avr-box --help\n";
    return 2;
}

// The options that describe the chip and the socket; the rest are the emulator's firmware.
std::optional<std::string> unsupported_option(std::string_view text) {
    const std::vector<std::string_view> supported = cobaltine::sim::box_option_names(cobaltine::sim::BoxProgram::avr);
    for (const cobaltine::sim::OptionItem& item : cobaltine::sim::option_items(text))
        if (std::find(supported.begin(), supported.end(), item.name) == supported.end()) return std::string(item.name);
    return std::nullopt;
}

void print_figures(const cobaltine::avrbox::AvrBoxServer& server) {
    const double seconds = std::chrono::duration<double>(server.running_time()).count();
    const double cycles = static_cast<double>(server.cycles_run());
    const double rate = seconds > 0 ? cycles / seconds : 0;
    std::fprintf(
        stderr,
        "cobaltine-avr-box: %.0f cycles (%.3f s at 16 MHz) in %.3f s of running: %.1f Mcycles/s, %.2f x real time\n",
        cycles, cycles / cobaltine::avrbox::cpu_frequency, seconds, rate / 1e6,
        rate / cobaltine::avrbox::cpu_frequency);
}

}  // namespace

namespace {

struct CommandLine {
    std::string link;
    std::string firmware = COBALTINE_FIRMWARE_ELF;
    bool figures = false;
    std::string options_text;
};

// The command line, or the exit status when it asks for none (--help, a usage error).
std::variant<CommandLine, int> parse_command_line(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage_text << cobaltine::sim::box_options_usage(cobaltine::sim::BoxProgram::avr)
                      << usage_notes;
            return 0;
        }
        if (arg == "--link" || arg == "--firmware") {
            if (++i == argc) return usage_error(std::string(arg) + " needs a path");
            (arg == "--link" ? line.link : line.firmware) = argv[i];
        } else if (arg.rfind("--link=", 0) == 0) {
            line.link = arg.substr(7);
        } else if (arg.rfind("--firmware=", 0) == 0) {
            line.firmware = arg.substr(11);
        } else if (arg == "--figures") {
            line.figures = true;
        } else if (arg.rfind("--", 0) == 0) {
            return usage_error("unknown argument " + std::string(arg));
        } else {
            if (!line.options_text.empty()) line.options_text += ',';
            line.options_text += arg;
        }
    }
    return line;
}

// The box options, or the exit status of a usage error.
std::variant<cobaltine::sim::BoxOptions, int> box_options(const std::string& text) {
    if (const auto name = unsupported_option(text)) {
        if (*name == "lines") return usage_error("lines: a pseudo-terminal has no modem lines (use sim:)");
        if (*name == "absent") return usage_error("absent: a pseudo-terminal is always there (use sim:)");
        return usage_error(*name + ": not an option of the simulated box");
    }
    try {
        return cobaltine::sim::parse_box_options(text);
    } catch (const cobaltine::Failure& e) {
        return usage_error(e.what());
    }
}

int serve(const CommandLine& line, const cobaltine::sim::BoxOptions& options) {
    cobaltine::box::prepare_termination_signals();
    std::optional<cobaltine::avrbox::AvrBoxServer> server;
    try {
        server.emplace(options, line.firmware, options.timing == cobaltine::sim::Timing::wire);
    } catch (const cobaltine::Failure& e) {
        if (e.kind() != cobaltine::FailureKind::usage) throw;
        return usage_error(e.what());
    }
    cobaltine::box::PseudoTerminal pty;
    if (!cobaltine::box::announce_terminal(pty.slave_path(), line.link, "cobaltine-avr-box")) return 1;
    int status = 0;
    try {
        server->serve(pty.master());
    } catch (const std::exception& e) {
        std::cerr << "cobaltine-avr-box: " << e.what() << "\n";
        status = 1;
    }
    if (line.figures) print_figures(*server);
    if (!line.link.empty()) ::unlink(line.link.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = parse_command_line(argc, argv);
    if (const int* status = std::get_if<int>(&line)) return *status;
    const auto options = box_options(std::get<CommandLine>(line).options_text);
    if (const int* status = std::get_if<int>(&options)) return *status;
    try {
        return serve(std::get<CommandLine>(line), std::get<cobaltine::sim::BoxOptions>(options));
    } catch (const std::exception& e) {
        std::cerr << "cobaltine-avr-box: " << e.what() << "\n";
        return 1;
    }
}
