#include "app/link_basics.hpp"
#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "device/device_commands.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

namespace {

constexpr int erased_byte = 0xFF;

}  // namespace

void BlankCheck(Session& session) {
    if (HardwareCheck(session, session.state.port_state) == -1) return;
    StatusArea(session, 6, "Checking...");
    ResetBlockSelection(session);

    // The address is shown before its byte is read, so the counter keeps the first byte that
    // is not FFh. A missing answer counts as such a byte.
    int address = 0;
    bool blank = true;
    do {
        SelectBlock(session, address);
        AddressCounter(session, address);
        SendAddressedCommand(session, 'R', address);
        ++address;
        if (ReceiveByte(session) != erased_byte) blank = false;
    } while (blank && address <= session.state.end_address);

    if (blank) {
        StatusArea(session, 7, "Device is blank.");
    } else {
        StatusArea(session, 7, "Device isn't blank.");
        StatusArea(session, 9, "First error :  --->");
    }
    session.speaker.beep();
    WaitForKey(session);
}

}  // namespace cobaltine
