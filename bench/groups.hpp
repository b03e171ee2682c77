#pragma once
// The measurements, each a group of figures that one session of the program gives.
#include <functional>
#include <string>
#include <vector>

#include "figure.hpp"

namespace cobaltine::bench {

struct Group {
    std::string name;    // for --only
    std::string title;   // the heading in the report
    std::string method;  // how it is measured, for the report
    std::function<Figures()> run;
};

// Every group, in the order of the report.
std::vector<Group> all_groups();

// What the command line asks of the groups.
struct Settings {
    bool plain_rows = true;  // fast-link: also the plain protocol's minutes-long passes
};
Settings& settings();

Figures exchange_figures();
Figures rendering_figures();
Figures wire_virtual_figures();
Figures wire_pty_figures();
Figures startup_figures();
Figures buffer_figures();
Figures display_figures();
Figures micro_figures();
Figures fast_link_figures();
Figures skip_figures();
Figures program_bound_figures();

// Helpers shared by the groups.
double median(std::vector<double> values);
std::string format(double value, int decimals);
std::string seconds_text(double seconds);  // "1.234 s", "12.3 ms", "45 µs"

}  // namespace cobaltine::bench
