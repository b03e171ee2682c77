#pragma once
// How a pass walks the chip: from its first address to its last (the whole chip unless the
// link names a range) in runs as long as its
// transport carries in one go, never across a multiple of that length.
#include <functional>
#include <optional>
#include <vector>

#include "device/passes.hpp"
#include "link/chip_transport.hpp"

namespace cobaltine {

// The pieces of first..last that runs of run_length carry, in order: each as long as it can
// be without crossing a multiple of run_length.
struct Span {
    int first;
    int last;
    bool operator==(const Span&) const = default;
};
std::vector<Span> CutAtBoundaries(int first, int last, int run_length);

// What a pass made of one run.
struct RunDone {
    int next;          // the first address not done; inside the run: those bytes were not carried
    bool end = false;  // the pass is over: a failure, a stop, a difference not gone past
};

enum class RunKind { reads, writes };
enum class StopCheck { per_run, by_pass };  // by_pass: the pass asks the observer itself

// The request that carries the run first..last, where the pass knows it before the answers of
// the run in hand (a read, a write of the source's bytes); nullopt where it does not.
using RunAhead = std::function<std::optional<NextRun>(int first, int last)>;

// Begins the pass on the transport (then the observer hears that it has started), walks the
// runs and ends it. The observer hears the first address of each run as it goes out and, once
// the run is done, its last; per_run, it is then asked whether to stop. take(first, last)
// carries a run and deals with its answers; a run it did not finish is walked again from the
// first address not done, as the transport carries it then. With ahead, the transport learns
// the run after each whole one, to send it while that one is on its way. true: the observer
// stopped it.
bool WalkRuns(ChipTransport& transport, const PassLink& link, PassObserver& observer, RunKind kind,
              const std::function<RunDone(int first, int last)>& take, StopCheck stop_check = StopCheck::per_run,
              const RunAhead& ahead = {});

// The request of a read run.
inline std::optional<NextRun> ReadAhead(int first, int last) { return NextRun{first, last - first + 1, std::nullopt}; }

// Once an address is done, the observer is asked whether to stop; a stop counts only while
// addresses are left.
inline bool StopsBefore(int next_address, PassObserver& observer, const PassLink& link) {
    return observer.stop_requested() && next_address <= LastAddress(link);
}

}  // namespace cobaltine
