#pragma once
// A plan of faults applied to the bytes of the line. Every choice the plan leaves open (is
// this byte hit, which bit, which stray value, how long) comes from a hash of the seed, the
// fault and the byte's place, never from a running generator: the same seed makes the same
// faults at the same places, however the timing of a run differs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "noise/fault_plan.hpp"
#include "noise/wire_watch.hpp"

namespace cobaltine::noise {

// What becomes of one byte.
struct Decision {
    std::vector<std::uint8_t> bytes;  // what goes on, in order
    std::size_t strays = 0;           // the first bytes are inserted ones: a delay holds only those after
    std::optional<int> delay_ms;      // hold this direction's output, this byte on, for so long
    bool late = false;                // hold it until a byte has gone the other way
    std::optional<int> cut_ms;        // nothing goes either way from now for so long; -1 for ever
    std::vector<std::string> made;    // one line for each fault made on it
};

class FaultInjector {
public:
    FaultInjector(std::vector<Fault> plan, std::uint64_t seed) : plan_(std::move(plan)), seed_(seed) {}

    Decision pass(Direction direction, std::uint8_t byte, std::uint32_t rate);
    // A byte that the line lost anyway (it is cut): only followed.
    void lost(Direction direction, std::uint8_t byte, std::uint32_t rate);

private:
    std::optional<Place> place(Direction direction, std::uint8_t byte, std::uint32_t rate);

    std::vector<Fault> plan_;
    std::uint64_t seed_;
    WireWatch watch_;
};

}  // namespace cobaltine::noise
