#pragma once
// The direct adapters of this machine for "ports" without --port, as each adapter's row lists
// them (every /dev/i2c-N with its name and the EEPROM addresses 50h-57h that answer, every
// CH341A by its place), each as the mapping that reaches it.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapters/row/adapter_finding.hpp"

namespace cobaltine::cli {

using adapters::AdapterFinding;

std::vector<AdapterFinding> survey_machine_adapters();

void print_adapters(std::ostream& out, const std::vector<AdapterFinding>& adapters);
nlohmann::ordered_json adapters_json(const std::vector<AdapterFinding>& adapters);

}  // namespace cobaltine::cli
