#pragma once
// Start-up: colours, the working state's first values, the auto-probe of COM1 then COM2,
// the programmer link, the firmware query and the addressing mode of the type on screen.
#include <cstddef>
#include <string>

namespace cobaltine {

struct Session;
class SerialPort;
class Clock;

// A babbling box must not hold start-up forever: the version text ends here at the latest.
inline constexpr std::size_t firmware_text_limit = 1024;

void StartUp(Session& session);
// Sends "F" and collects the answer until the first gap of 0.3 s.
std::string QueryFirmware(Session& session);
std::string QueryFirmware(SerialPort& link, Clock& clock);

}  // namespace cobaltine
