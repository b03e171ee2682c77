#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "device/counter_observer.hpp"
#include "device/device_commands.hpp"
#include "device/device_report.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

void Erase(Session& session) {
    if (HardwareCheck(session) == Hardware::not_found) return;
    StatusArea(session, 6, "Erasing...");

    // The buffer is not involved: every address gets FFh.
    PassLink link = SessionPassLink(session);
    CounterObserver counter(session);
    const WriteResult result = WriteAndCheckPass(
        link, [](int) { return erased_byte; }, counter);

    // A failed erase keeps no byte values for the user: only the arrow at the counter.
    if (!result.failure) {
        StatusArea(session, 7, "Done.");
    } else {
        StatusArea(session, 9, "Error in   ------>");
    }
    EndDeviceCommand(session);
}

}  // namespace cobaltine
