#pragma once
// Before a command-line pass: does the chip answer like the type given? A few reads tell a part
// with one address byte from one with two (two reads whose low address bytes differ come from
// one cell of a one-byte part; from two cells of a two-byte part) and, where the transport sees
// acknowledges, whether the selects the type needs answer. Every read that parts the two is made
// twice, so a byte damaged on the way cannot stop a pass. Contents that read alike everywhere
// (a blank chip) leave it untold.
#include <string>

#include "app/device_types.hpp"
#include "cli/chip_probe.hpp"

namespace cobaltine::cli {

struct TypeCheck {
    enum class Verdict {
        fits,            // nothing seen against the type
        could_not_tell,  // the transport cannot see what would tell (text says what)
        answers_otherwise,
    } verdict = Verdict::fits;
    // answers_otherwise: "the chip answers as a part with one address byte, not a 24C64";
    // could_not_tell: what was not seen.
    std::string text;
};

TypeCheck check_type(ChipProbe& probe, const DeviceTypeInfo& type);

// The advice after a check that found the chip answering otherwise.
inline constexpr const char* type_check_advice = "check --type, or run cobaltine detect";

}  // namespace cobaltine::cli
