#include "device/device_report.hpp"

#include "app/menu_regions.hpp"
#include "app/session.hpp"

namespace cobaltine {

void EndDeviceCommand(Session& session) {
    session.speaker.beep();
    WaitForKey(session);
}

}  // namespace cobaltine
