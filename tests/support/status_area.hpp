#pragma once
// The StatusArea as the terminal shows it, for the end-to-end tests of device commands.
#include <string>
#include <string_view>

#include "app/menu_regions.hpp"
#include "support/e2e_harness.hpp"

namespace cobaltine::e2e {

// The widest status text ends here, left of the COUNTER box's frame.
inline constexpr int status_last_column = 71;

// Columns 51 to 71 of a row, blank cells as spaces (the rows hold box characters of several
// bytes, so the row text cannot simply be cut).
inline std::string status(const PtySession& p, int row) {
    std::string text;
    for (int column = status_column; column <= status_last_column; ++column) {
        const std::string c = p.cell(row, column).text;
        text += c.empty() ? " " : c;
    }
    return text;
}

inline bool status_starts(const PtySession& p, int row, std::string_view text) {
    return status(p, row).starts_with(text);
}

}  // namespace cobaltine::e2e
