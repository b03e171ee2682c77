// cobaltine-box: the programmer box emulator on a pseudo-terminal, for running the program
// against a box over the real serial code path. The slave's path is the first line on
// stdout; map a COM port to it (or to the --link symlink).
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "adapters/registry/adapter_box.hpp"
#include "adapters/registry/adapter_port.hpp"
#include "adapters/registry/adapter_registry.hpp"
#include "box/server/adapter_serve.hpp"
#include "box/server/box_arguments.hpp"
#include "box/server/pseudo_terminal.hpp"
#include "box/server/serve.hpp"
#include "box/server/terminal_link.hpp"
#include "box/server/termination.hpp"
#include "services/clock.hpp"
#include "services/failure.hpp"
#include "sim/box_options.hpp"

namespace {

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
    std::optional<cobaltine::adapters::AdapterBox> adapter;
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
    cobaltine::adapters::AdapterPort port(*adapter);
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

// The emulator on a pseudo-terminal until a terminating signal.
int serve_emulator(const cobaltine::sim::BoxOptions& options, const std::string& link) {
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
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    const auto parsed = cobaltine::box::parse_box_arguments(words);
    if (const auto* refused = std::get_if<cobaltine::box::ArgumentsRefused>(&parsed))
        return usage_error(refused->message);
    const auto& arguments = std::get<cobaltine::box::BoxArguments>(parsed);
    if (arguments.help) {
        std::cout << cobaltine::box::box_usage();
        return 0;
    }
    if (!arguments.i2c_device.empty()) {
        if (!arguments.options_text.empty()) return usage_error("--i2c takes no box options: the chip is real");
        return serve_i2c(arguments.i2c_device, arguments.link);
    }

    cobaltine::sim::BoxOptions options;
    try {
        options = cobaltine::sim::parse_box_options(arguments.options_text);
    } catch (const cobaltine::Failure& e) {
        return usage_error(e.what());
    }
    if (options.lines_off) return usage_error("lines: a pseudo-terminal has no modem lines (use sim:)");
    if (options.absent) return usage_error("absent: a pseudo-terminal is always there (use sim:)");
    return serve_emulator(options, arguments.link);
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
