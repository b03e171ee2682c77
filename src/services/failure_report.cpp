#include "services/failure_report.hpp"

namespace cobaltine {

namespace {

constexpr const char* hit_any_key = "Hit any key to return to system";

}  // namespace

std::string failure_line(const Failure& failure) {
    std::string line = failure.text() + " in module " + module_name;
    if (!failure.place().empty()) line += " at " + failure.place();
    return line;
}

void show_failure_report(Console& console, const Failure& failure) {
    console.line_end();
    console.print(failure_line(failure), true);
    console.line_end();
    console.print(hit_any_key);
    // Keys typed before the failure must not answer the report.
    while (!console.read_key().empty()) {
    }
    console.wait_key();
    console.line_end();
    console.refresh();
}

void show_break_report(Console& console) {
    console.print("*Break*", true);
    console.print(hit_any_key);
    console.wait_key();
    console.line_end();
    console.refresh();
}

}  // namespace cobaltine
