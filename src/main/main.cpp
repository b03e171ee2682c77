// cobaltine: the programmer's executable. Wires the real services (terminal, steady clock,
// serial devices or the built-in box, speaker) into a session and runs it.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "adapters/serial_line/serial_line_adapter.hpp"
#include "app/main_menu.hpp"
#include "app/port_map.hpp"
#include "app/session_services.hpp"
#include "app/startup.hpp"
#include "cli/command_line.hpp"
#include "cli/parse_request.hpp"
#include "cli/subcommand.hpp"
#include "main/commands.hpp"
#include "main/ending.hpp"
#include "services/channels.hpp"
#include "services/curses_terminal.hpp"
#include "services/exit_status.hpp"
#include "services/failure.hpp"
#include "services/signals.hpp"
#include "services/system_tone_output.hpp"

namespace {

// The subcommands' lines come from their rows, so every one is listed.
std::string usage_text() {
    return "Usage: cobaltine [--help | --version]\n"
           "       cobaltine SUBCOMMAND [OPTIONS]   (cobaltine SUBCOMMAND --help tells its options)\n"
           "Programs 24C00 to 24CM02 I2C EEPROMs through the programmer box on COM1 or COM2, or\n"
           "through a direct adapter (an I2C bus of Linux i2c-dev, a CH341A on USB): without a\n"
           "subcommand in the menu, with one from the command line.\n"
           "COM1 and COM2 are mapped by COBALTINE_COM1 and COBALTINE_COM2 to a serial device\n"
           "(default /dev/ttyS0 and /dev/ttyS1), to sim:OPTIONS, the built-in box, or to a direct\n"
           "adapter: i2c:/dev/i2c-N or ch341a[:BUS-PORT].\n"
           "\nSubcommands:\n" +
           cobaltine::cli::subcommands_help() +
           "\nA device path may be followed by port options, comma-separated (/dev/ttyUSB0,assume_lines):\n" +
           cobaltine::port_options_usage() + "\nSee cobaltine(1).\n";
}

int run() {
    using namespace cobaltine;
    install_termination_handlers();
    // A file size limit (ulimit -f) is a full disk here: the write fails with EFBIG and ends
    // the program with "Disk full", instead of the signal killing it with the terminal raw.
    std::signal(SIGXFSZ, SIG_IGN);
    remove_stale_temporaries(".");
    SteadyClock clock;
    std::unique_ptr<PortMap> ports;
    try {
        ports = std::make_unique<PortMap>(process_environment(), clock);
    } catch (const Failure& e) {
        if (e.kind() != FailureKind::usage) throw;
        std::cerr << "cobaltine: " << e.text() << "\n";
        return exit_status_of(FailureKind::usage).menu;
    }
    CursesTerminal terminal;
    SystemToneOutput tone_output(terminal);
    SessionServices services(*ports, clock, terminal, tone_output);
    Console& console = services.console;
    Speaker& speaker = services.speaker;
    Session& session = services.session;
    console.screen().on_bell([&speaker] { speaker.click(); });
    speaker.on_wait([&console] { console.refresh(); });
    note_ports(session.state, *ports);

    return RunToTheEnd(console, services.channels, [&session] {
        StartUp(session);
        RunMainLoop(session, menu_commands());
    });
}

}  // namespace

int main(int argc, char** argv) {
    // A subcommand (read, program, ...) runs without the menu.
    if (argc > 1 && cobaltine::cli::starts_command_line(argv[1])) return cobaltine::cli::run_command_line(argc, argv);
    if (argc > 1) {
        const std::string arg = argv[1];
        if (argc == 2 && arg == "--help") {
            std::cout << usage_text();
            return cobaltine::exit_done;
        }
        if (argc == 2 && arg == "--version") {
            std::cout << "cobaltine " << COBALTINE_VERSION << "\n";
            return cobaltine::exit_done;
        }
        // A subcommand mistyped is named, not answered with the whole usage.
        if (!arg.starts_with("-"))
            if (const auto near = cobaltine::cli::mistyped_subcommand(arg)) {
                std::cerr << *near;
                return cobaltine::exit_usage;
            }
        // The first argument not understood: any after a lone --help or --version is one too.
        const bool known = arg == "--help" || arg == "--version";
        std::cerr << "cobaltine: unknown argument: " << (known ? argv[2] : argv[1]) << "\n" << usage_text();
        return cobaltine::exit_usage;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::cerr << "cobaltine: needs a terminal on standard input and output\n";
        return cobaltine::exit_failed;
    }
    try {
        return run();
    } catch (const std::exception& e) {
        std::cerr << "cobaltine: " << e.what() << "\n";
        return cobaltine::exit_failed;
    }
}
