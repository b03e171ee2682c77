#pragma once

namespace cobaltine {

struct Session;

// The "C" command: lists COM1 and COM2 in a box over the menu and opens the chosen one.
void PortSelectDialog(Session& session);

}  // namespace cobaltine
