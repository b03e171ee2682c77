#pragma once
// Which 24Cxx is in the socket, from its answers alone: which selects answer, whether it takes
// one or two address bytes, and where its addresses wrap, each by comparing reads. Every type
// (and makers' variant) stays a candidate as long as some contents of it would answer as the
// chip did, so the answer is one type only when no other could have answered so; a blank chip
// or one holding a copy of its own lower half leaves several. The write test then writes one
// byte where the candidates differ, reads where it may alias, and writes the old byte back.
#include <functional>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "cli/chip_probe.hpp"

namespace cobaltine::cli {

struct DetectionStep {
    std::string what;                   // "selects A0h to AEh, one address byte: A0h A2h answer"
    std::vector<DeviceType> remaining;  // the candidates after it, smallest first
    std::vector<DeviceType> untold;     // as Detection's, after it
};

struct Detection {
    // Smallest first; one, with nothing untold: the chip's type.
    std::vector<DeviceType> candidates;
    // Where the transport cannot send two address bytes (an SMBus-only adapter), its words for
    // that, and the types with two address bytes still left: it can neither tell those nor
    // reach them, so candidates holds only the types with one address byte.
    std::string two_bytes_not_sent;
    std::vector<DeviceType> untold;
    std::vector<DetectionStep> steps;
    std::string advice;  // how to tell the candidates apart ("" when one is left)
    bool box_silent = false;
    bool write_test_done = false;
    bool restored = true;      // every byte the write test wrote reads back as before
    bool interrupted = false;  // Ctrl+C stopped the write test, after the last write's restore
};

// The chip address a probe reaches on the largest type it can: for the words of a report.
std::string probe_text(const ProbeAt& at);

// Reads only, unless write_test: then also the write tests, each announced through announce
// before it writes. interrupted is asked between write tests only, so a byte written is always
// written back before detection stops.
Detection detect_chip(ChipProbe& probe, bool write_test, const std::function<void(const std::string&)>& announce = {},
                      const std::function<bool()>& interrupted = {});

}  // namespace cobaltine::cli
