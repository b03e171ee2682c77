#pragma once
// What a device pass talks through: the serial port, the clock its answer waits run on, the
// speaker whose queue holds the RetryPause, and the chip type. The menu builds one from its
// session; the command line from the port it opened.
#include <functional>

#include "app/device_types.hpp"

namespace cobaltine {

class SerialPort;
class Clock;
class Speaker;
struct Session;

struct PassLink {
    SerialPort& port;
    Clock& clock;
    Speaker& speaker;             // the RetryPause after each mismatch goes through its queue
    const DeviceTypeInfo& type;   // addressing class and end address
    // Runs before an answer wait that lasts longer than a screen refresh would: the menu
    // lets its screen catch up there. May be empty.
    std::function<void()> catch_up;
    int current_block = 0;        // the block of the last device-select byte sent
};

// The menu's link: the session's open serial channel, clock and speaker, the working
// state's type, and a screen refresh as the catch-up.
PassLink SessionPassLink(Session& session);

}  // namespace cobaltine
