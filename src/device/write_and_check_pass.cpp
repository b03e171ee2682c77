#include "device/pass_steps.hpp"
#include "device/passes.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

// Every address from 0 up to the end address is written with "W" and confirmed by the byte
// the box reads back. The first repeat goes out at once; the RetryPause in the speaker's
// queue holds back every later one.
WriteResult WriteAndCheckPass(PassLink& link, const ByteSource& data, PassObserver& observer) {
    WriteResult result;
    ResetBlockSelection(link);
    observer.started();
    int address = 0;
    int failures = 0;
    int answer = no_answer;
    int data_byte = 0;
    do {
        SelectBlock(link, address);
        observer.at_address(address);
        data_byte = data(address);
        SendAddressedCommand(link, 'W', address);
        SendByte(link, data_byte);
        answer = ReceiveByte(link);
        if (answer != data_byte) {
            link.speaker.retry_pause();
            ++failures;
            continue;
        }
        failures = 0;
        result.addresses_done = ++address;
        result.stopped = StopsBefore(address, observer, link);
    } while (!result.stopped && address <= link.type.end_address && failures < attempts_per_address);

    if (failures != 0) result.failure = CheckFailure{address, answer, data_byte};
    return result;
}

}  // namespace cobaltine
