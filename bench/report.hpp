#pragma once
// The figures as a table on the console and as the Markdown page docs/performance.md.
#include <string>
#include <vector>

#include "figure.hpp"
#include "groups.hpp"

namespace cobaltine::bench {

struct Machine {
    unsigned processors = 0;
    std::string cpu_model;
    std::string kernel;
    std::string compiler;
    std::string date;  // UTC, ISO 8601
};

Machine this_machine();

// value with its unit, as the tables show it
std::string value_text(const Figure& figure);

struct GroupResult {
    const Group* group;
    Figures figures;
    std::string error;  // the group failed: why
};

// command: how to run the benchmark program, as the reader types it.
std::string markdown_report(const Machine& machine, const std::vector<GroupResult>& results, const std::string& command,
                            double elapsed_seconds);

// The page (as markdown_report made it) with the figures and the method line of these
// groups in place of their old ones, put in the report's order where the page had none;
// every other line as it was.
std::string updated_report(const std::string& page, const Machine& machine, const std::vector<GroupResult>& results,
                           const std::string& command);

}  // namespace cobaltine::bench
