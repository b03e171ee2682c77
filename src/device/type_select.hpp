#pragma once
// The "T" command: the type dialog over the menu, then the new type in three places at
// once (the working state, the box's addressing mode and the buffer file's size).
#include <cstddef>

namespace cobaltine {

struct Session;

inline constexpr int type_select_dialog_row = 13;
inline constexpr std::size_t type_select_dialog_width = 44;

void TypeSelect(Session& session);
void TypeSelectDialog(Session& session);  // draws the box; columns 45 to 80 keep the menu
// For the working state's type: "T" with the mode byte, a buffer file of end address + 1 bytes 00h.
void SetDeviceType(Session& session);

}  // namespace cobaltine
