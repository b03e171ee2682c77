#pragma once
// The "T" command: the type dialog over the menu, then the new type in three places at
// once (the working state, the box's addressing mode and the buffer file's size).
#include <array>
#include <string_view>

namespace cobaltine {

struct Session;

inline constexpr int type_select_dialog_row = 13;
inline constexpr std::size_t type_select_dialog_width = 44;

// The nine rows of the dialog in code page 437, each 44 characters, drawn from row 13.
extern const std::array<std::string_view, 9> type_select_dialog_rows;

void TypeSelect(Session& session);
void TypeSelectDialog(Session& session);  // draws the box; columns 45 to 80 keep the menu
// For the working state's type: "T" with the mode byte, a buffer file of end address + 1 bytes 00h.
void SetDeviceType(Session& session);

}  // namespace cobaltine
