#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "device/device_commands.hpp"
#include "device/write_and_check.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

namespace {

constexpr int erased_byte = 0xFF;

}  // namespace

void Erase(Session& session) {
    if (HardwareCheck(session, session.state.port_state) == -1) return;
    StatusArea(session, 6, "Erasing...");

    // The buffer is not involved: every address gets FFh.
    const CheckResult result = WriteAndCheck(session, [](int) { return erased_byte; });

    // A failed erase keeps no byte values for the user: only the arrow at the counter.
    if (!result) {
        StatusArea(session, 7, "Done.");
    } else {
        StatusArea(session, 9, "Error in   ------>");
    }
    session.speaker.beep();
    WaitForKey(session);
}

}  // namespace cobaltine
