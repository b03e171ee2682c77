#pragma once
// Menu option 5: the buffer becomes EndAddress + 1 bytes FFh. Only the short tone tells.
namespace cobaltine {

struct Session;

void ClearBuffer(Session& session);

}  // namespace cobaltine
