#pragma once
// How a device pass reaches the chip: runs of addresses read or written, each byte's answer
// handed back. The pass cuts its walk into runs of the lengths the transport states and keeps
// the retry rule; the transport owns everything about how the bytes travel.
//
// A new transport implements this class and adds one line to MakeChipTransport
// (link/chip_transports.cpp), which chooses the transport for each pass:
//   - read_run(), write_run(): the longest run it carries in one exchange. A run never crosses
//     a multiple of its length, and a write run is never longer than the type's page. 1 is
//     always right; both may change between two runs.
//   - begin(), end(): what it needs once per pass, before the first run and after the last
//     (opening a mode, selecting, leaving). The pass tells its observer it has started only
//     once begin() is done.
//   - read(), write(): one answer per byte of the run, in address order: 0..255, or no_answer
//     (-1) for a byte that did not come. A chip that does not acknowledge reads FFh. A write
//     answers with the bytes read back once the write is done. Fewer answers than bytes (none
//     included) means the transport has changed how it carries the bytes (a link that fell
//     back): those bytes were not carried, and the pass asks again from the first of them,
//     with the run lengths stated then.
//   - reads_cheaper_than_writes(): whether reading a run costs clearly less than writing it, so
//     that a pass may read a page first and write it only where it differs. Like the run
//     lengths it may change between two runs (a link that fell back). false by default.
//   - fell_back_from(): once a transport has changed to a slower way after a fault, the first
//     address it carried that way.
//   - look_ahead(): how to learn the run the pass asks for after the one in hand, so that a
//     transport may send it while the run in hand is still on its way. What it sent ahead and
//     was not asked for next is carried out all the same: a read costs only time, a write
//     writes the bytes the pass would write there. Ignored by default.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobaltine {

using Answers = std::vector<int>;

// Told of an address whose request is out while its answer is still on its way, so that the
// caller can draw meanwhile. A transport that carries a run in one exchange need not tell.
using RequestSent = std::function<void(int address)>;

// A run the pass asks for next: a read of count bytes, or a write of bytes.
struct NextRun {
    int first;
    int count;
    std::optional<std::string> bytes;  // nullopt: a read
    bool operator==(const NextRun&) const = default;
};
// Asked once the request for first..first+count-1 is out: the run the pass asks for once that
// one is done, where it is known already; nullopt where it is not (a byte tried again alone,
// the last run, a run that depends on the answers).
using NextRunOf = std::function<std::optional<NextRun>(int first, int count)>;

class ChipTransport {
public:
    virtual ~ChipTransport() = default;

    virtual int read_run() const = 0;
    virtual int write_run() const = 0;

    virtual void begin() = 0;
    virtual void end() = 0;

    virtual Answers read(int first, int count, const RequestSent& sent) = 0;
    virtual Answers write(int first, std::string_view bytes) = 0;

    virtual bool reads_cheaper_than_writes() const { return false; }
    virtual std::optional<int> fell_back_from() const { return std::nullopt; }
    // Where a direct adapter went on at a slower clock, two reads having differed.
    virtual std::optional<int> slowed_from() const { return std::nullopt; }
    // How many of a direct adapter's bus transfers were tried again after an adapter error.
    virtual int transfers_retried() const { return 0; }
    virtual void look_ahead(const NextRunOf& next) { (void)next; }
};

// What a pass does, for a transport whose requests differ by pass.
enum class PassKind { read, write, verify };

}  // namespace cobaltine
