// A stand-in for the device passes until they land beside the menu commands: the same
// bytes as the menu commands send, over the pass's own link. Removed once they are there.
#include <chrono>
#include <string>

#include "device/passes.hpp"
#include "services/serial_port.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

namespace {

constexpr std::chrono::milliseconds answer_limit{300};
constexpr std::chrono::milliseconds display_catch_up{40};
constexpr int attempts = 3;
constexpr int erased = 0xFF;

void send(PassLink& l, std::string_view bytes) { l.port.send(bytes); }

int receive(PassLink& l) {
    const Instant now = l.clock.now();
    std::string bytes = l.port.take_waiting(now + display_catch_up);
    if (bytes.empty()) {
        if (l.catch_up) l.catch_up();
        bytes = l.port.take_waiting(now + answer_limit);
    }
    return bytes.empty() ? -1 : static_cast<unsigned char>(bytes.front());
}

void reset_blocks(PassLink& l) {
    send(l, std::string("C\xA0", 2));
    l.current_block = 0;
}

void select_block(PassLink& l, int address, bool verify_form = false) {
    const int block = address / 256;
    if (block == l.current_block || l.type.addressing != AddressingClass::one_byte) return;
    l.current_block = block;
    std::string bytes;
    if (verify_form) bytes += '\xFF';
    bytes += 'C';
    bytes += static_cast<char>(0xA0 | (2 * block));
    send(l, bytes);
}

void addressed(PassLink& l, char command, int address) {
    std::string bytes{command, static_cast<char>(address & 0xFF)};
    if (l.type.addressing == AddressingClass::two_byte) bytes += static_cast<char>((address / 256) & 0xFF);
    send(l, bytes);
}

}  // namespace

BlankResult BlankCheckPass(PassLink& link, PassObserver& observer) {
    BlankResult r;
    reset_blocks(link);
    for (int address = 0; address <= link.type.end_address; ++address) {
        if (observer.stop_requested()) {
            r.stopped = true;
            break;
        }
        select_block(link, address);
        observer.at_address(address);
        addressed(link, 'R', address);
        const int answer = receive(link);
        ++r.addresses_done;
        if (answer != erased) {
            r.first_not_blank = address;
            r.answer = answer;
            break;
        }
    }
    return r;
}

ReadResult ReadPass(PassLink& link, const ByteSink& sink, PassObserver& observer) {
    ReadResult r;
    reset_blocks(link);
    for (int address = 0; address <= link.type.end_address; ++address) {
        if (observer.stop_requested()) {
            r.stopped = true;
            break;
        }
        select_block(link, address);
        observer.at_address(address);
        addressed(link, 'R', address);
        const int answer = receive(link);
        if (answer < 0) {
            if (!r.first_missing) r.first_missing = address;
            ++r.missing;
        }
        sink(address, answer);
        ++r.addresses_done;
    }
    return r;
}

WriteResult WriteAndCheckPass(PassLink& link, const ByteSource& data, PassObserver& observer) {
    WriteResult r;
    reset_blocks(link);
    int address = 0;
    int failures = 0;
    int answer = -1;
    int byte = 0;
    while (address <= link.type.end_address && failures < attempts) {
        if (failures == 0 && observer.stop_requested()) {
            r.stopped = true;
            break;
        }
        select_block(link, address);
        observer.at_address(address);
        byte = data(address);
        addressed(link, 'W', address);
        send(link, std::string(1, static_cast<char>(byte)));
        answer = receive(link);
        if (answer == byte) {
            ++address;
            failures = 0;
        } else {
            link.speaker.retry_pause();
            ++failures;
        }
    }
    r.addresses_done = address;
    if (failures >= attempts) r.failure = CheckFailure{address, answer, byte};
    return r;
}

VerifyResult VerifyPass(PassLink& link, const ByteSource& expected, VerifyObserver& observer) {
    VerifyResult r;
    reset_blocks(link);
    int address = 0;
    int failures = 1;  // address 0 is read at most twice
    bool fresh = true;
    while (address <= link.type.end_address) {
        if (fresh && observer.stop_requested()) {
            r.stopped = true;
            break;
        }
        const int want = expected(address);
        select_block(link, address, true);
        observer.at_address(address);
        addressed(link, 'R', address);
        const int answer = receive(link);
        fresh = answer == want;
        if (fresh) {
            ++address;
            failures = 0;
            continue;
        }
        ++failures;
        link.speaker.retry_pause();
        if (failures < attempts) continue;
        const CheckFailure difference{address, answer, want};
        if (!r.first_difference) r.first_difference = difference;
        ++r.differences;
        if (!observer.on_difference(difference)) break;
        ++address;
        failures = 0;
        fresh = true;
    }
    r.addresses_done = address;
    return r;
}

int DumpPass(PassLink& link, DumpObserver& observer) {
    reset_blocks(link);
    int done = 0;
    for (int address = 0; address <= link.type.end_address; ++address) {
        if (observer.stop_requested()) break;
        observer.at_address(address);
        select_block(link, address);
        addressed(link, 'R', address);
        observer.sent(address);
        observer.answer(address, receive(link));
        ++done;
    }
    return done;
}

}  // namespace cobaltine
