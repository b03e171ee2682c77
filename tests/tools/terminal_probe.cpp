// terminal-probe: the real terminal services on their own, for the end-to-end tests.
//
// It draws a small box of code page 437 line characters and the menu's blinking light-red
// "Warning: ", then reports every key as its codes ("key: 0 59" for F1). L runs line entry
// with the prompt "Name: " and shows what it returned; q quits. A terminating signal ends
// it with the status 128 + the signal's number.
#include <exception>
#include <iostream>
#include <string>

#include "services/clock.hpp"
#include "services/console.hpp"
#include "services/curses_terminal.hpp"
#include "services/failure.hpp"
#include "services/line_entry.hpp"
#include "services/signals.hpp"
#include "services/speaker.hpp"
#include "services/terminal_bell_output.hpp"

namespace {

using namespace cobaltine;

std::string codes_of(const std::string& key) {
    std::string text = "key:";
    for (const char c : key) text += " " + std::to_string(static_cast<unsigned char>(c));
    return text;
}

void draw(Console& console) {
    console.clear();
    console.print_line("\xDA\xC4\xC4\xC4\xBF");
    console.print_line("\xB3   \xB3");
    console.print_line("\xC0\xC4\xC4\xC4\xD9");
    console.set_colours(28);
    console.print("Warning: ");
    console.set_colours(7);
    console.print_line("Port not open (no cable connected) !");
    console.print_line("Ready: press keys, L for line entry, q to quit.");
}

void run() {
    CursesTerminal terminal;
    Console console(terminal);
    SteadyClock clock;
    TerminalBellOutput bell(terminal);
    Speaker speaker(clock, bell);
    draw(console);
    for (;;) {
        const std::string key = console.wait_key();
        if (key == "q") return;
        if (key == "L") {
            try {
                const std::string line = line_entry(console, speaker, "Name: ");
                console.print_line("line: [" + line + "]");
            } catch (const BreakRequest&) {
                console.print_line("*Break*");
            }
            continue;
        }
        console.print_line(codes_of(key));
    }
}

}  // namespace

int main() {
    install_termination_handlers();
    try {
        run();
        return 0;
    } catch (const Terminated& terminated) {
        return 128 + terminated.signal_number();
    } catch (const Failure& failure) {
        std::cerr << "terminal-probe: " << failure.text() << " (" << failure.place() << ")\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "terminal-probe: " << error.what() << "\n";
        return 2;
    }
}
