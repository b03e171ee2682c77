#pragma once
// The byte protocol as the menu commands use it on their session. The PC is the master: it
// sends one-letter commands with fixed parameter bytes and, for "N", "R" and "W", waits at
// most 0.3 s for one answer byte. A device pass works on a PassLink instead.
#include <string_view>

#include "link/pass_link.hpp"

namespace cobaltine {

struct Session;

// Sends raw bytes on the programmer link; nothing is added.
void SendBytes(Session& session, std::string_view bytes);
void SendByte(Session& session, int value);

enum class Hardware { not_found, found };

// Asks the box with "N" when the link is open; when no answer comes (or no link is open),
// shows the message, beeps and waits for a key. Any answer byte counts as found.
Hardware HardwareCheck(Session& session);

// The menu's link: the session's open serial channel, clock and speaker, the working
// state's type, and a screen refresh as the catch-up.
PassLink SessionPassLink(Session& session);

}  // namespace cobaltine
