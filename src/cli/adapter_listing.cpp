#include "cli/adapter_listing.hpp"

#include <algorithm>

#include "adapters/registry/adapter_registry.hpp"
#include "cli/hex_text.hpp"

namespace cobaltine::cli {

namespace {

std::string answers_text(const AdapterFinding& a) {
    if (!a.detail.empty()) return a.detail;
    if (!a.probed) return "-";
    if (a.answering.empty()) return "none of 50h-57h";
    std::string text;
    for (const std::uint8_t address : a.answering) text += (text.empty() ? "" : " ") + byte_text(address);
    return text;
}

}  // namespace

std::vector<AdapterFinding> survey_machine_adapters() { return adapters::list_machine_adapters(); }

void print_adapters(std::ostream& out, const std::vector<AdapterFinding>& adapters) {
    if (adapters.empty()) return;
    std::size_t mapping_width = 7;
    std::size_t name_width = 4;
    for (const AdapterFinding& a : adapters) {
        mapping_width = std::max(mapping_width, a.mapping.size());
        name_width = std::max(name_width, a.name.size());
    }
    auto pad = [](const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); };
    out << "\n" << pad("ADAPTER", mapping_width + 2) << pad("NAME", name_width + 2) << "ANSWERS\n";
    for (const AdapterFinding& a : adapters)
        out << pad(a.mapping, mapping_width + 2) << pad(a.name, name_width + 2) << answers_text(a) << "\n";
}

nlohmann::ordered_json adapters_json(const std::vector<AdapterFinding>& adapters) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AdapterFinding& a : adapters) {
        nlohmann::ordered_json item = {{"mapping", a.mapping}, {"name", a.name}, {"smbus_only", a.smbus_only}};
        if (a.probed) item["answering"] = a.answering;
        if (!a.detail.empty()) item["detail"] = a.detail;
        list.push_back(item);
    }
    return list;
}

}  // namespace cobaltine::cli
