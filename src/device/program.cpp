#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "device/buffer_bytes.hpp"
#include "device/counter_observer.hpp"
#include "device/device_commands.hpp"
#include "device/device_report.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

void Program(Session& session) {
    if (HardwareCheck(session) == Hardware::not_found) return;
    StatusArea(session, 6, "Writing...");

    BufferBytes buffer(session);
    PassLink link = SessionPassLink(session);
    CounterObserver counter(session);
    const WriteResult result = WriteAndCheckPass(
        link, [&buffer](int address) { return buffer.at(address); }, counter);
    buffer.close();

    if (!result.failure) {
        StatusArea(session, 7, "Done.");
    } else {
        StatusArea(session, 7, "Error");
        StatusArea(session, 8, read_expected_text(*result.failure));
        StatusArea(session, 9, "Write error in --->");
    }
    EndDeviceCommand(session);
}

}  // namespace cobaltine
