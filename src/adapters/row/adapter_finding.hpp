#pragma once
// One adapter of this machine as a listing finds it, for "ports" without --port.
#include <cstdint>
#include <string>
#include <vector>

namespace cobaltine::adapters {

struct AdapterFinding {
    std::string mapping;                  // "i2c:/dev/i2c-1", "ch341a:1-1.4"
    std::string name;                     // the adapter's, for people
    std::string detail;                   // why it cannot be used, when it cannot
    bool smbus_only = false;              // 24C00 to 24C16 only
    bool probed = false;                  // the addresses were tried (the CH341As are only listed)
    std::vector<std::uint8_t> answering;  // 7-bit addresses
};

}  // namespace cobaltine::adapters
