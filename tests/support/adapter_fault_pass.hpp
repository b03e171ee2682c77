#pragma once
// One device pass of the real command line on a direct adapter's model place
// ("i2c:model,..." or "ch341a:model,...") whose transfers fail at random, seeded
// (faults=SEED:RATE), with a deadline. Judged against the model's image as a line-noise pass
// is judged (noise_verdict.hpp).
#include <chrono>
#include <cstdint>
#include <string>

#include "support/noise_pass.hpp"

namespace cobaltine::testing {

struct AdapterFaultPass {
    std::string adapter = "i2c";  // the mapping's prefix: "i2c" or "ch341a"
    PassCommand command = PassCommand::read;
    std::string type = "24c02";
    std::string chip;   // the chip's contents at the start, the type's size
    std::string image;  // program, verify: the file
    std::uint64_t fault_seed = 1;
    double fault_rate = 0;  // the share of transfers that fail
    std::chrono::milliseconds deadline{30000};
};

NoiseResult run_adapter_fault_pass(const AdapterFaultPass& pass);

// The port the pass names, but for the image's path: "i2c:model,chip=24c64,faults=7:0.001".
std::string adapter_fault_text(const AdapterFaultPass& pass);

}  // namespace cobaltine::testing
