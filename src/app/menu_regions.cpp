#include "app/menu_regions.hpp"

#include "app/session.hpp"
#include "services/text.hpp"

namespace cobaltine {

void StatusArea(Session& session, int row, std::string_view text) {
    session.console.place_cursor(row, status_column);
    session.console.print_line(text);
}

void AddressCounter(Session& session, int address) {
    session.console.place_cursor(counter_row, counter_column);
    session.console.print(hex4(address));
}

void WaitForKey(Session& session) { session.console.wait_key(); }

}  // namespace cobaltine
