#include "support/reliability_table.hpp"

#include <fstream>
#include <stdexcept>

namespace cobaltine::testing {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "| a | b |" -> {"a", "b"}
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 1;
    for (std::size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
        cells.push_back(trimmed(line.substr(start, bar - start)));
        start = bar + 1;
    }
    return cells;
}

}  // namespace

std::vector<FaultRow> documented_faults(const std::string& document_path) {
    std::ifstream document(document_path);
    if (!document) throw std::runtime_error("cannot read " + document_path);
    std::vector<FaultRow> rows;
    bool in_table = false;
    for (std::string line; std::getline(document, line);) {
        if (!in_table) {
            in_table = line.starts_with("| Fault |");
            if (in_table) std::getline(document, line);  // the separator row
            continue;
        }
        if (!line.starts_with("|")) break;
        const std::vector<std::string> cells = cells_of(line);
        if (cells.size() != 4) throw std::runtime_error("not a row of four cells: " + line);
        rows.push_back(FaultRow{cells[0], cells[1], cells[2], cells[3]});
    }
    return rows;
}

std::string table_line(const FaultRow& row) {
    return "| " + row.fault + " | " + row.injection + " | " + row.outcome + " | " + row.lost + " |";
}

::testing::AssertionResult matches_document(const FaultRow& observed, const std::string& document_path) {
    for (const FaultRow& row : documented_faults(document_path)) {
        if (row.fault != observed.fault || row.injection != observed.injection) continue;
        if (row == observed) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << document_path << " says\n  " << table_line(row)
                                             << "\nbut the test observed\n  " << table_line(observed);
    }
    return ::testing::AssertionFailure() << document_path << " has no row for what the test observed:\n  "
                                         << table_line(observed);
}

}  // namespace cobaltine::testing
