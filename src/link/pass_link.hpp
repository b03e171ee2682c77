#pragma once
// What a device pass talks through, and the exchanges every pass is made of. Nothing here
// knows a screen: the serial port, the clock its answer waits run on, the speaker whose
// queue holds the RetryPause, and the chip type. The menu builds a link from its session
// (SessionPassLink); the command line from the port it opened.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/device_types.hpp"
#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "link/target.hpp"

namespace cobaltine {

class SerialPort;
class Clock;
class Speaker;

// Why the command line ends a pass early, and where.
struct LinkFault {
    enum class Kind { stopped_answering, out_of_turn, no_chip, chip_stopped_answering };
    Kind kind;
    int address;
};

// A part of the chip, first to last address, both inside it.
struct AddressRange {
    int first;
    int last;
    int size() const { return last - first + 1; }
    bool operator==(const AddressRange&) const = default;
};

struct PassLink {
    SerialPort& port;
    Clock& clock;
    Speaker& speaker;            // the RetryPause after each mismatch goes through its queue
    const DeviceTypeInfo& type;  // addressing class and end address
    // Runs before an answer wait that lasts longer than a screen refresh would: the menu
    // lets its screen catch up there. May be empty.
    std::function<void()> catch_up;
    int current_block = 0;  // the block of the last device-select byte sent
    // The opened link's offer of the fast link; none: every pass is plain. A fallback is
    // kept there.
    FastLinkOffer* fast_link = nullptr;
    // The command line's rules, which the menu does not share: a pass does not go on past a
    // box that has stopped answering, answers out of turn or has no chip answering (the
    // transport notes the fault here and carries nothing more), and Verify confirms a
    // difference once, without the RetryPauses.
    bool command_line = false;
    std::optional<LinkFault> fault = std::nullopt;
    // The addresses a pass walks: the command line's part of a chip; none, the whole chip.
    std::optional<AddressRange> range = std::nullopt;
    // What the port leads to (ResolveTarget): the transports are chosen from it.
    Target target = BoxLine{port};
};

inline int FirstAddress(const PassLink& link) { return link.range ? link.range->first : 0; }
inline int LastAddress(const PassLink& link) { return link.range ? link.range->last : link.type.end_address; }

// Under the command line's rule, a byte that comes this soon after an answer shows that the
// answer was not the last command's: an earlier run's reply, late through the adapter, came first.
inline constexpr std::chrono::milliseconds late_byte_settle{20};

enum class BlockSelectForm { plain, verify };  // Verify sends FFh ahead of each new "C"

// The block selection is per pass: each starts from block 0 with "C" A0h.
void ResetBlockSelection(PassLink& link);
// A new block of a one-byte type gets its "C" with the device-select byte; nothing otherwise.
void SelectBlock(PassLink& link, int address, BlockSelectForm form = BlockSelectForm::plain);
// The command letter and the address byte, and the high byte for a two-byte type.
void SendAddressedCommand(PassLink& link, char command, int address);
void SendByte(SerialPort& port, int value);  // one raw byte
// Takes whatever arrived unasked, without waiting, so that it is never taken as an answer.
// true when there was something.
bool DiscardUnasked(SerialPort& port, Clock& clock);
int ReceiveByte(PassLink& link);  // 0..255, or no_answer after 0.3 s
Answer ReceiveAnswer(PassLink& link);

}  // namespace cobaltine
