#include "app/link_basics.hpp"
#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "buffer/buffer_file.hpp"
#include "device/device_commands.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

namespace {

// Stored for an address whose byte never came, so that every later byte keeps its place.
// It is what an erased cell, or a chip that does not acknowledge, reads as.
constexpr int missing_byte = 0xFF;

}  // namespace

void ReadDevice(Session& session) {
    if (HardwareCheck(session, session.state.port_state) == -1) return;
    StatusArea(session, 6, "Reading...");
    ResetBlockSelection(session);

    bool read_failed = false;
    BufferWriter buffer(session);
    const int end_address = session.state.end_address;
    for (int address = 0; address <= end_address; ++address) {
        SelectBlock(session, address);
        AddressCounter(session, address);
        SendAddressedCommand(session, 'R', address);
        const int answer = ReceiveByte(session);
        if (answer == -1) read_failed = true;
        buffer.write(answer == -1 ? missing_byte : answer);
    }
    buffer.close();

    StatusArea(session, 7, read_failed ? "Read error" : "Done.");
    session.speaker.beep();
    WaitForKey(session);
}

}  // namespace cobaltine
