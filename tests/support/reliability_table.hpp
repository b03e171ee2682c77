#pragma once
// The table of faults in docs/reliability.md, as the reliability tests check it: every row
// names a fault and how it is injected, what the program did and what was lost. A test
// builds its row from what it observed and compares it with the document's row of the same
// fault and injection, so the document cannot say more, or other, than the tests saw.
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cobaltine::testing {

struct FaultRow {
    std::string fault;
    std::string injection;
    std::string outcome;  // what the program did
    std::string lost;     // what was lost

    bool operator==(const FaultRow&) const = default;
};

// The rows of the document's fault table (the one whose header begins "| Fault |"), in order.
std::vector<FaultRow> documented_faults(const std::string& document_path);

// Success when the document has a row with the observed fault and injection and the same
// outcome and loss; else a message with both rows, ready to be pasted into the document.
::testing::AssertionResult matches_document(const FaultRow& observed, const std::string& document_path);

// The row in the document's markdown form.
std::string table_line(const FaultRow& row);

}  // namespace cobaltine::testing
