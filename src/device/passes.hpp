#pragma once
// The device passes: the work of each device command on the link, apart from its screens.
// A pass sends exactly the bytes the menu command sends (block selects, addressed commands,
// the retry rule), takes or gives the data through a function, tells an observer where it
// is, and returns what it did and found. The menu commands draw from the observer and the
// result; the command line prints them. Neither the hardware check nor any report is part
// of a pass.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/device_types.hpp"

namespace cobaltine {

class SerialPort;
class Clock;
class Speaker;

// What a pass talks through. The menu builds one from its session, the command line from
// the port it opened.
struct PassLink {
    SerialPort& port;
    Clock& clock;
    Speaker& speaker;             // the RetryPause after each mismatch goes through its queue
    const DeviceTypeInfo& type;   // addressing class and end address
    // Runs before an answer wait that lasts longer than a screen refresh would: the menu
    // lets its screen catch up there. May be empty.
    std::function<void()> catch_up;
    int current_block = 0;        // the block of the last device-select byte sent
};

// Where a pass is. Every call comes between two exchanges, at the point where the menu
// command drew its counter.
class PassObserver {
public:
    virtual ~PassObserver() = default;
    // The address worked on next, before its command goes out (again on each repeat).
    virtual void at_address(int address) { (void)address; }
    // Looked at before each new address: true ends the pass there, with nothing more sent.
    virtual bool stop_requested() { return false; }
};

// The data byte for an address; asked again for the same address on every repeat.
using ByteSource = std::function<int(int address)>;
// The answer for an address, in address order: 0..255, or -1 when none came.
using ByteSink = std::function<void(int address, int answer)>;

struct BlankResult {
    std::optional<int> first_not_blank;  // the address whose answer was not FFh
    int answer = -1;                     // that answer (-1: none came)
    int addresses_done = 0;
    bool stopped = false;                // the observer asked to stop
};

struct ReadResult {
    std::size_t missing = 0;              // addresses with no answer
    std::optional<int> first_missing;
    int addresses_done = 0;
    bool stopped = false;
};

// Where a checked write or compare gave up: the address, the last answer there (-1 for
// none) and the byte expected.
struct CheckFailure {
    int address;
    int last_answer;
    int expected;
};

struct WriteResult {
    std::optional<CheckFailure> failure;  // three failed attempts in a row at one address
    int addresses_done = 0;
    bool stopped = false;
};

// Verify can go on past a difference (the command line lists them all); the menu stops.
class VerifyObserver : public PassObserver {
public:
    // A difference confirmed under the retry rule. true: go on with the next address.
    virtual bool on_difference(const CheckFailure& difference) {
        (void)difference;
        return false;
    }
};

struct VerifyResult {
    std::optional<CheckFailure> first_difference;
    std::size_t differences = 0;
    int addresses_done = 0;
    bool stopped = false;
};

// The device dump reads an address, lets the layout draw while the answer comes, then hands
// the answer over.
class DumpObserver : public PassObserver {
public:
    virtual void sent(int address) { (void)address; }  // the read is out, its answer not yet in
    virtual void answer(int address, int value) = 0;   // value -1: none came
};

BlankResult BlankCheckPass(PassLink& link, PassObserver& observer);
ReadResult ReadPass(PassLink& link, const ByteSink& sink, PassObserver& observer);
// Program (the buffer's bytes) and Erase (FFh everywhere).
WriteResult WriteAndCheckPass(PassLink& link, const ByteSource& data, PassObserver& observer);
VerifyResult VerifyPass(PassLink& link, const ByteSource& expected, VerifyObserver& observer);
int DumpPass(PassLink& link, DumpObserver& observer);  // addresses done

}  // namespace cobaltine
