#include "device/fast_blocks.hpp"

#include <algorithm>

#include "device/pass_steps.hpp"

namespace cobaltine {

std::vector<Span> CutAtBoundaries(int first, int last, int block_size) {
    std::vector<Span> spans;
    while (first <= last) {
        const int end = std::min(last, first - first % block_size + block_size - 1);
        spans.push_back({first, end});
        first = end + 1;
    }
    return spans;
}

namespace {

struct BlockWalk {
    std::optional<int> plain_from;  // the link fell back: the plain commands go on from here
    bool stopped = false;           // the observer asked to stop after a block
};

BlockWalk WalkBlocks(PassLink& link, PassObserver& observer, int block_size,
                     const std::function<BlockStep(int first, int last)>& carry, StopCheck stop_check) {
    for (const auto [first, last] : CutAtBoundaries(0, link.type.end_address, block_size)) {
        observer.at_address(first);
        const BlockStep step = carry(first, last);
        if (step.kind == BlockStep::Kind::fell_back) return BlockWalk{step.plain_from, false};
        if (step.kind == BlockStep::Kind::end) return {};
        observer.at_address(last);
        if (stop_check == StopCheck::per_block && StopsBefore(last + 1, observer, link)) return BlockWalk{{}, true};
    }
    return {};
}

}  // namespace

std::optional<int> FastPart(PassLink& link, FastLink& fast, PassObserver& observer, int block_size,
                            const std::function<BlockStep(int first, int last)>& carry, bool& stopped,
                            StopCheck stop_check) {
    const bool on_fast_link = fast.start();
    if (!on_fast_link) ResetBlockSelection(link);
    observer.started();
    if (!on_fast_link) return 0;
    const BlockWalk walk = WalkBlocks(link, observer, block_size, carry, stop_check);
    stopped = walk.stopped;
    fast.finish();
    if (walk.plain_from) ResetBlockSelection(link);
    return walk.plain_from;
}

}  // namespace cobaltine
