#pragma once
// The link operations that start-up needs first: the probe of a port's controller, the
// opening of the programmer link, and the one way a byte is taken from the box.
#include <string_view>

namespace cobaltine {

struct Session;

inline constexpr const char* link_settings_text = ":9600,N,8,1,DS100";

int ProbePort(Session& session, std::string_view port_name);        // -1, 0, 1 or 2
void OpenProgrammerLink(Session& session, std::string_view port_name);
int ReceiveByte(Session& session);                                   // 0..255, or -1 after 0.3 s

}  // namespace cobaltine
