#include "device/write_and_check.hpp"

#include "app/link_basics.hpp"
#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

CheckResult WriteAndCheck(Session& session, const DataSource& data) {
    ResetBlockSelection(session);
    int address = 0;
    int failures = 0;
    int answer = -1;
    int data_byte = 0;
    do {
        SelectBlock(session, address);
        AddressCounter(session, address);
        data_byte = data(address);
        SendAddressedCommand(session, 'W', address);
        SendByte(session, data_byte);
        answer = ReceiveByte(session);
        if (answer == data_byte) {
            ++address;
            failures = 0;
        } else {
            session.speaker.retry_pause();
            ++failures;
        }
    } while (address <= session.state.end_address && failures < attempts_per_address);

    if (failures == 0) return std::nullopt;
    return CheckFailure{address, answer, data_byte};
}

}  // namespace cobaltine
