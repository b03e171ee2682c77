#pragma once
// Menu option 4: the buffer as a hex dump on a screen of its own, ESC to stop early.
namespace cobaltine {

struct Session;

void DisplayMemoryBuffer(Session& session);

}  // namespace cobaltine
