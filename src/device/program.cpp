#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "device/buffer_bytes.hpp"
#include "device/device_commands.hpp"
#include "device/write_and_check.hpp"
#include "link/protocol.hpp"
#include "services/text.hpp"

namespace cobaltine {

void Program(Session& session) {
    if (HardwareCheck(session, session.state.port_state) == -1) return;
    StatusArea(session, 6, "Writing...");

    BufferBytes buffer(session);
    const CheckResult result = WriteAndCheck(session, [&buffer](int address) { return buffer.at(address); });
    buffer.close();

    if (!result) {
        StatusArea(session, 7, "Done.");
    } else {
        StatusArea(session, 7, "Error");
        StatusArea(session, 8, "Read:" + hex_text(result->last_answer) + " Expected:" + hex_text(result->expected));
        StatusArea(session, 9, "Write error in --->");
    }
    session.speaker.beep();
    WaitForKey(session);
}

}  // namespace cobaltine
