#include "app/link_basics.hpp"
#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "device/buffer_bytes.hpp"
#include "device/device_commands.hpp"
#include "device/write_and_check.hpp"
#include "link/protocol.hpp"
#include "services/text.hpp"

namespace cobaltine {

namespace {

// The retry rule of the write loop with a read in place of the write, from block 0. The failure count
// starts at 1, so address 0 is read at most twice; every later address up to three times.
CheckResult CompareWithBuffer(Session& session, BufferBytes& buffer) {
    int address = 0;
    int failures = 1;
    int answer = -1;
    int expected = 0;
    do {
        expected = buffer.at(address);
        SelectBlock(session, address, BlockSelectForm::verify);
        AddressCounter(session, address);
        SendAddressedCommand(session, 'R', address);
        answer = ReceiveByte(session);
        if (answer == expected) {
            ++address;
            failures = 0;
        } else {
            ++failures;
            session.speaker.retry_pause();
        }
    } while (failures < attempts_per_address && address <= session.state.end_address);

    if (failures == 0) return std::nullopt;
    return CheckFailure{address, answer, expected};
}

}  // namespace

void Verify(Session& session) {
    if (HardwareCheck(session, session.state.port_state) == -1) return;
    StatusArea(session, 6, "Verifying...");
    ResetBlockSelection(session);  // block 0, with no FFh in front

    BufferBytes buffer(session);
    const CheckResult result = CompareWithBuffer(session, buffer);

    if (!result) {
        StatusArea(session, 7, "Ok.");
    } else {
        StatusArea(session, 7, "Fail.");
        StatusArea(session, 8, "Read:" + hex_text(result->last_answer) + " Expected:" + hex_text(result->expected));
        StatusArea(session, 9, "First error :  --->");
    }
    buffer.close();
    session.speaker.beep();
    WaitForKey(session);
}

}  // namespace cobaltine
