#include "app/link_basics.hpp"
#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "buffer/hex_dump.hpp"
#include "device/device_commands.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

void DeviceDisplay(Session& session) {
    if (HardwareCheck(session, session.state.port_state) == -1) return;
    session.console.clear();
    session.console.print_line("Display");
    ResetBlockSelection(session);

    const int end_address = session.state.end_address;
    HexDumpLayout dump(session, end_address, device_dump_pause_passes);
    dump.start();
    for (int address = 0; address <= end_address; ++address) {
        // The read goes out first, so the box answers while this address's layout is drawn.
        SelectBlock(session, address);
        SendAddressedCommand(session, 'R', address);
        dump.before_cell(address);
        dump.cell(ReceiveByte(session));  // -1 has a cell of its own
        dump.after_cell(address);
        if (dump.escape_pressed()) address = end_address;  // the dump ends after this byte
    }
    WaitForKey(session);
}

}  // namespace cobaltine
