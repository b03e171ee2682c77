#pragma once
// The device passes: the work of each device command on the link, apart from its screens.
// A pass sends exactly the bytes the menu command sends (block selects, addressed commands,
// the retry rule), takes or gives the data through a function, tells an observer where it
// is, and returns what it did and found. The menu commands draw from the observer and the
// result; the command line prints them. Neither the hardware check nor any report is part
// of a pass.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/link_basics.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

// Where a pass is. Every call comes between two exchanges.
class PassObserver {
public:
    virtual ~PassObserver() = default;
    // The block selection is reset; nothing of address 0 has gone out yet.
    virtual void started() {}
    // The address worked on next, before its command goes out (again on each repeat): where
    // the menu command draws its counter.
    virtual void at_address(int address) { (void)address; }
    // Looked at once each address is done (found blank, read, confirmed, compared, dumped),
    // the last one too: true ends the pass there, with nothing more sent.
    virtual bool stop_requested() { return false; }
};

// What an erased cell reads, and what Erase writes.
inline constexpr int erased_byte = 0xFF;

// The data byte for an address; asked again for the same address on every repeat.
using ByteSource = std::function<int(int address)>;
// The answer for an address, in address order: 0..255, or no_answer (-1) when none came.
using ByteSink = std::function<void(int address, int answer)>;

// An address that needed more than its first try, and how many tries more.
struct Retried {
    int address;
    int retries;
    bool operator==(const Retried&) const = default;
};

// How the link carried a pass, for reports that tell more than the menu's.
struct TransportReport {
    std::optional<int> plain_from;   // the fast link failed: the plain commands went on from here
    std::vector<Retried> retried;    // in address order
    std::optional<int> slowed_from;  // two reads differed: the adapter went on at 100 kHz from here
    int transfers_retried = 0;       // a direct adapter's bus transfers tried again after an adapter error
};

// In every result, addresses_done counts the addresses the pass went past (found blank,
// read, confirmed, compared) from address 0; an address it gave up at is not among them.
struct BlankResult {
    std::optional<int> first_not_blank;  // the address whose answer was not FFh
    int answer = no_answer;              // that answer
    int addresses_done = 0;
    bool stopped = false;  // the observer asked to stop before the end
    TransportReport transport;
};

struct ReadResult {
    std::size_t missing = 0;  // addresses with no answer
    std::optional<int> first_missing;
    int addresses_done = 0;
    bool stopped = false;
    TransportReport transport;
};

// Where a checked write or compare gave up: the address, the last answer there (-1 for
// none) and the byte expected.
struct CheckFailure {
    int address;
    int last_answer;
    int expected;
};

// An address is tried at most this often in a row; each mismatch (a wrong byte or none) is
// followed by a RetryPause. Verify's address 0 gets one try less.
inline constexpr int attempts_per_address = 3;

// The type's pages that a write pass wrote (a byte of it or more), and those it read first
// and left alone because they held the image already.
struct PageTally {
    int written = 0;
    int held = 0;
    bool read_first = false;  // pages were compared before writing
};

struct WriteResult {
    std::optional<CheckFailure> failure;  // attempts_per_address failed attempts in a row at one address
    int addresses_done = 0;
    bool stopped = false;
    TransportReport transport;
    PageTally pages;  // counted by ChangedPagesPass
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
    TransportReport transport;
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
// Program and Erase that read each page first where the transport reads cheaper than it
// writes, and write only the pages that differ, under the same retry rule; on any other
// transport, or with every_page, the bytes of WriteAndCheckPass. Where the chip was just read
// whole (known: its bytes by address, for every address of the range), the pages are compared
// with that on any transport, and nothing is read again.
enum class PageChoice { changed, every_page };
WriteResult ChangedPagesPass(PassLink& link, const ByteSource& data, PassObserver& observer, PageChoice choice,
                             const std::string* known = nullptr);
VerifyResult VerifyPass(PassLink& link, const ByteSource& expected, VerifyObserver& observer);
int DumpPass(PassLink& link, DumpObserver& observer);  // addresses done

}  // namespace cobaltine
