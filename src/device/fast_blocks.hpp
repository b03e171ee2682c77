#pragma once
// How a pass walks the chip on the fast link: aligned blocks, each carried out by the pass,
// with the observer told where the pass is. A block never crosses a multiple of its size:
// 256 for reads, the type's page for writes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/passes.hpp"
#include "link/fast_link.hpp"

namespace cobaltine {

// How a pass goes on after a block.
struct BlockStep {
    enum class Kind { go_on, end, fell_back };
    Kind kind = Kind::go_on;
    int plain_from = 0;  // fell_back: the first address not done

    static BlockStep go_on() { return {}; }
    static BlockStep end() { return {Kind::end, 0}; }  // a failure, a stop, a difference not gone past
    static BlockStep fell_back_at(int address) { return {Kind::fell_back, address}; }
};

enum class StopCheck { per_block, by_pass };  // by_pass: the pass asks the observer itself

// The pieces of first..last that a transfer in blocks of block_size carries, in order: each
// as long as it can be without crossing a multiple of block_size.
struct Span {
    int first;
    int last;
    bool operator==(const Span&) const = default;
};
std::vector<Span> CutAtBoundaries(int first, int last, int block_size);

// A pass's part on the fast link. It begins the pass: on the fast link when that is offered
// and the enter succeeds, else with the plain block selection; the observer hears that the
// pass has started. On the fast link it walks from address 0 to the end address: the observer
// hears the first address of each block as it goes out, carry(first, last) does the block's
// work, the observer hears the last address once it is done and, per_block, is asked whether
// to stop (stopped tells). Then it leaves the fast link, and after a fallback selects block 0
// again. The address the plain commands go on from (0 when the fast link was not taken), or
// nullopt when the pass is over.
std::optional<int> FastPart(PassLink& link, FastLink& fast, PassObserver& observer, int block_size,
                            const std::function<BlockStep(int first, int last)>& carry, bool& stopped,
                            StopCheck stop_check = StopCheck::per_block);

// Reads on the fast link go in blocks of this many bytes.
inline constexpr int fast_read_block = 256;

// The byte of a block's reply that belongs to the address.
inline int block_byte(const std::string& bytes, int first, int address) {
    return static_cast<unsigned char>(bytes[static_cast<std::size_t>(address - first)]);
}

}  // namespace cobaltine
