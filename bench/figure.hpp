#pragma once
// One measured figure: a ratio (or a quantity) with the parts it was made from, its budget
// and the command that measures it again.
#include <optional>
#include <string>
#include <vector>

namespace cobaltine::bench {

struct Figure {
    std::string group;           // the --only name of the measurement that gave it
    std::string name;            // what was measured
    double value = 0;            // the ratio, or the quantity in `unit`
    std::string unit;            // "x" for a ratio, else the quantity's unit
    std::string parts;           // what the value was made from
    std::string budget;          // "<= 1.2", "< 2 %", or "" when there is none
    std::optional<bool> within;  // against the budget; nullopt when there is none
};

using Figures = std::vector<Figure>;

inline Figure figure(std::string group, std::string name, double value, std::string unit, std::string parts) {
    Figure f;
    f.group = std::move(group);
    f.name = std::move(name);
    f.value = value;
    f.unit = std::move(unit);
    f.parts = std::move(parts);
    return f;
}

// Checks a value against an upper bound and says so in the budget text.
inline Figure bounded(Figure figure, double limit, const std::string& budget) {
    figure.budget = budget;
    figure.within = figure.value <= limit;
    return figure;
}

}  // namespace cobaltine::bench
