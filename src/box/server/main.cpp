// cobaltine-box: the programmer box emulator on a pseudo-terminal, for running the program
// against a box over the real serial code path. The slave's path is the first line on
// stdout; map a COM port to it (or to the --link symlink).
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "adapters/registry/adapter_box.hpp"
#include "adapters/registry/adapter_port.hpp"
#include "adapters/registry/adapter_registry.hpp"
#include "box/server/adapter_serve.hpp"
#include "box/server/pseudo_terminal.hpp"
#include "box/server/serve.hpp"
#include "box/server/terminal_link.hpp"
#include "box/server/termination.hpp"
#include "services/clock.hpp"
#include "services/failure.hpp"
#include "sim/box_options.hpp"

namespace {

constexpr const char* usage_text = R"(Usage: cobaltine-box [--link PATH] [OPTIONS]
       cobaltine-box [--link PATH] --i2c /dev/i2c-N[,pins=P]
       cobaltine-box [--link PATH] --i2c ch341a[:BUS-PORT][,pins=P][,speed=KHZ]

Emulates the 24Cxx programmer box behind a pseudo-terminal. Prints the terminal's path as
the first line on stdout, then serves the box until SIGTERM or SIGINT.

  --link PATH   also make PATH a symbolic link to the terminal (removed on exit)
  --i2c DEVICE  serve the open box with the real chip on that Linux I2C adapter (pins=P:
                how its A2..A0 are wired, when not all low), or on any bus adapter's
                mapping (ch341a:1-1.4): the plain commands and the fast link, at the
                rate the program sets on the terminal. The I2C clock is the adapter's
                own. DEVICE "model,chip=24c256[,image=PATH]" puts the chip model behind
                the adapter's code instead, for trying it out.
  --help        show this text

OPTIONS, comma-separated (several arguments are joined with commas):
)";
// After the options' lines, which come from the box options' table.
constexpr const char* usage_notes =
    R"(Numbers: decimal (255) or hex (0xFF, FFh). lines=off and absent need the built-in box
(sim:OPTIONS): a pseudo-terminal has neither modem lines nor a controller to take away.
With fast the box reads the rate the program set on the terminal; bytes sent at another
rate than the box's, either way, are lost.
)";

int usage_error(const std::string& message) {
    std::cerr << "cobaltine-box: " << message << "\nTry cobaltine-box --help\n";
    return 2;
}

// A bus adapter's mapping as it stands ("ch341a:1-1.4,speed=100"); anything else is a Linux
// I2C adapter's device ("/dev/i2c-1,pins=2", "model,chip=24c16").
std::string bus_mapping(const std::string& device) {
    if (cobaltine::adapters::is_adapter_mapping(device)) return device;
    return "i2c:" + device;
}

// The adapter's box on the terminal, until a signal ends it.
int serve_i2c(const std::string& device, const std::string& link) {
    cobaltine::SteadyClock clock;
    std::optional<cobaltine::adapter::AdapterBox> adapter;
    try {
        adapter.emplace(bus_mapping(device), clock);
    } catch (const cobaltine::Failure& e) {
        return usage_error(std::string("--i2c ") + e.what());
    }
    if (adapter->bus() == nullptr) {
        std::cerr << "cobaltine-box: " << adapter->problem() << "\n";
        return 1;
    }
    cobaltine::box::prepare_termination_signals();
    cobaltine::adapter::AdapterPort port(*adapter);
    cobaltine::box::PseudoTerminal pty;
    if (!cobaltine::box::announce_terminal(pty.slave_path(), link, "cobaltine-box")) return 1;
    int status = 0;
    try {
        cobaltine::box::serve_adapter(pty.master(), port, [&pty] { return pty.line_rate(); });
    } catch (const cobaltine::Failure& e) {
        std::cerr << "cobaltine-box: " << e.text() << " (" << e.place() << ")\n";
        status = 1;
    } catch (const std::exception& e) {
        std::cerr << "cobaltine-box: " << e.what() << "\n";
        status = 1;
    }
    if (!link.empty()) ::unlink(link.c_str());
    return status;
}

// What the command line asks for.
struct Arguments {
    std::string link;
    std::string i2c_device;
    std::string options_text;
    bool help = false;
};

// The arguments, or nullopt with what is wrong with them in error.
std::optional<Arguments> parse_arguments(int argc, char** argv, std::string& error) {
    Arguments a;
    CLI::App app{"the 24Cxx programmer box emulated on a pseudo-terminal", "cobaltine-box"};
    app.set_help_flag();  // the usage text is the program's own
    app.add_flag("-h,--help", a.help);
    app.add_option("--link", a.link);
    app.add_option("--i2c", a.i2c_device);
    std::vector<std::string> options;
    app.add_option("OPTIONS", options);
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const std::string what = e.what();
        if (what.starts_with("--link")) error = "--link needs a path";
        else if (what.starts_with("--i2c")) error = "--i2c needs a device";
        else error = what;
        return std::nullopt;
    }
    if (a.help) return a;
    if (!app.remaining().empty()) {
        error = "unknown argument " + app.remaining().front();
        return std::nullopt;
    }
    for (const std::string& option : options) a.options_text += (a.options_text.empty() ? "" : ",") + option;
    return a;
}

// The emulator on a pseudo-terminal until a terminating signal.
int serve_emulator(const cobaltine::box::BoxOptions& options, const std::string& link) {
    try {
        cobaltine::box::prepare_termination_signals();
        std::optional<cobaltine::box::BoxServer> server;
        try {
            server.emplace(options);
        } catch (const cobaltine::Failure& e) {
            if (e.kind() != cobaltine::FailureKind::usage) throw;
            return usage_error(e.what());
        }
        cobaltine::box::PseudoTerminal pty;
        if (!cobaltine::box::announce_terminal(pty.slave_path(), link, "cobaltine-box")) return 1;
        int status = 0;
        try {
            server->serve(pty.master(), [&pty] { return pty.line_rate(); });
        } catch (const std::exception& e) {
            std::cerr << "cobaltine-box: " << e.what() << "\n";
            status = 1;
        }
        if (!link.empty()) ::unlink(link.c_str());
        return status;
    } catch (const std::exception& e) {
        std::cerr << "cobaltine-box: " << e.what() << "\n";
        return 1;
    }
}

int run(int argc, char** argv) {
    std::string error;
    const std::optional<Arguments> arguments = parse_arguments(argc, argv, error);
    if (!arguments) return usage_error(error);
    if (arguments->help) {
        std::cout << usage_text << cobaltine::box::box_options_usage(cobaltine::box::BoxProgram::emulator)
                  << usage_notes;
        return 0;
    }
    if (!arguments->i2c_device.empty()) {
        if (!arguments->options_text.empty()) return usage_error("--i2c takes no box options: the chip is real");
        return serve_i2c(arguments->i2c_device, arguments->link);
    }

    cobaltine::box::BoxOptions options;
    try {
        options = cobaltine::box::parse_box_options(arguments->options_text);
    } catch (const cobaltine::Failure& e) {
        return usage_error(e.what());
    }
    if (options.lines_off) return usage_error("lines: a pseudo-terminal has no modem lines (use sim:)");
    if (options.absent) return usage_error("absent: a pseudo-terminal is always there (use sim:)");
    return serve_emulator(options, arguments->link);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "cobaltine-box: " << e.what() << "\n";
        return 1;
    }
}
