#pragma once
// One device pass of the real command line through cobaltine-noise-proxy: a box (the
// emulator with fast, the firmware in simulation, or the open box over an adapter's bus with
// the chip model behind the adapter's code) on its pseudo-terminal, the proxy with
// a fault plan in front of it, and `cobaltine COMMAND` on the proxy's terminal with a
// deadline. The outcome is judged against the chip's contents (noise_verdict.hpp).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/noise_verdict.hpp"

namespace cobaltine::testing {

struct NoisePass {
    bool firmware = false;  // the firmware in simulation, else the emulator
    bool over_bus = false;  // cobaltine-box --i2c on the chip model, else as firmware says
    PassCommand command = PassCommand::read;
    std::string type = "24c02";
    std::string chip;          // the chip's contents at the start, the type's size
    std::string image;         // program, verify: the file
    std::string port_options;  // after the port's path: ",fast=250000"
    std::vector<std::string> faults;
    std::uint64_t seed = 1;
    std::chrono::milliseconds deadline{30000};
    // When not 0, a run of the same command goes first and is killed (SIGKILL) as soon as the
    // proxy has made this many faults; the pass judged is the one after it, on the same line.
    int kill_at_fault = 0;
};

struct NoiseResult {
    Verdict verdict{NoiseOutcome::crash, ""};
    int status = -1;     // the program's exit status (-1 on a hang)
    std::string faults;  // the proxy's log: one line a fault made
    std::string out;     // the program's standard output
    std::string err;     // the program's standard error
};

// Faults that make a pass fall back: the fast link's enter fails twice (its "X" never reaches
// the box), so the pass goes on with the frames at 9600, or with the plain commands where the
// box has no frames at 9600.
inline const std::vector<std::string> fall_back_faults{"drop,aim=enter,nth=1", "drop,aim=enter,nth=2"};

// Throws std::runtime_error when the box or the proxy does not come up.
NoiseResult run_noise_pass(const NoisePass& pass);

// The sizes of the types, for making chips and files.
std::size_t type_size(const std::string& type);

// How the pass is written down, to be run again: box, command, type, port options, seed, faults.
std::string pass_text(const NoisePass& pass);

}  // namespace cobaltine::testing
