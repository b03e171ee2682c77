#pragma once
// The two regions of the menu screen that the device commands write into while they run,
// and the shared wait for a key.
#include <string_view>

namespace cobaltine {

struct Session;

inline constexpr int status_column = 51;
inline constexpr int counter_row = 9;
inline constexpr int counter_column = 74;

// Prints text at row, column 51 of the StatusArea, with a line end.
void StatusArea(Session& session, int row, std::string_view text);
// Shows the address as four upper-case hex digits in the COUNTER box.
void AddressCounter(Session& session, int address);
// Any key ends the wait; that one key is consumed.
void WaitForKey(Session& session);

}  // namespace cobaltine
