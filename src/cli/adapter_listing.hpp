#pragma once
// The direct adapters of this machine for "ports" without --port: every /dev/i2c-N with its
// name and the EEPROM addresses 50h-57h that answer, and every CH341A by its place, each as
// the mapping that reaches it.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cobaltine::cli {

struct AdapterFinding {
    std::string mapping;                  // "i2c:/dev/i2c-1", "ch341a:1-1.4"
    std::string name;                     // the adapter's, for people
    std::string detail;                   // why it cannot be used, when it cannot
    bool smbus_only = false;              // 24C00 to 24C16 only
    bool probed = false;                  // the addresses were tried (the CH341As are only listed)
    std::vector<std::uint8_t> answering;  // 7-bit addresses
};

std::vector<AdapterFinding> survey_machine_adapters();

void print_adapters(std::ostream& out, const std::vector<AdapterFinding>& adapters);
nlohmann::ordered_json adapters_json(const std::vector<AdapterFinding>& adapters);

}  // namespace cobaltine::cli
