#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "device/counter_observer.hpp"
#include "device/device_commands.hpp"
#include "device/device_report.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

void BlankCheck(Session& session) {
    if (HardwareCheck(session) == Hardware::not_found) return;
    StatusArea(session, 6, "Checking...");

    PassLink link = SessionPassLink(session);
    CounterObserver counter(session);
    const BlankResult result = BlankCheckPass(link, counter);

    // The counter shows the first byte that is not FFh.
    if (!result.first_not_blank) {
        StatusArea(session, 7, "Device is blank.");
    } else {
        StatusArea(session, 7, "Device isn't blank.");
        StatusArea(session, 9, "First error :  --->");
    }
    EndDeviceCommand(session);
}

}  // namespace cobaltine
