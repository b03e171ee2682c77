#include "adapters/registry/adapter_registry.hpp"

#include <algorithm>
#include <stdexcept>

#include "adapters/ch341a/ch341a_adapter.hpp"
#include "adapters/linux_i2c/linux_i2c_adapter.hpp"
#include "adapters/registry/model_places.hpp"
#include "adapters/registry/sim_box_line.hpp"
#include "adapters/serial_line/serial_line_adapter.hpp"
#include "services/failure.hpp"

namespace cobaltine::adapters {

namespace {

// One line per adapter, in the order the help texts name them.
std::vector<RegistryLine> program_lines() {
    return {
        {&serial_line_adapter, {}},
        {&sim_box_adapter, {}},
        {&linux_i2c_adapter, {open_linux_i2c_model, linux_i2c_model_options}},
        {&ch341a_adapter, {open_ch341a_model, other_model_option_rows}},
    };
}

std::vector<RegistryLine>& added_lines() {
    static std::vector<RegistryLine> lines;
    return lines;
}

// Whether a mapping is written as the row's: a bus adapter's prefix stands alone or before
// its place or options, a box line's before the colon of its own.
bool written_for(const AdapterRow& row, std::string_view mapping) {
    if (row.kind == PortKind::bus) return prefix_of(mapping) == row.prefix;
    return !row.prefix.empty() && mapping.starts_with(row.prefix) && mapping.substr(row.prefix.size()).starts_with(':');
}

[[noreturn]] void bad_option(std::string_view option, std::string_view why) {
    fail_usage(std::string(option) + ": " + std::string(why));
}

// The device after the prefix's ':' (a path, a place, or "model"); rest is left at the options.
void read_place(AdapterMapping& mapping, const AdapterRow& row, std::string_view text, std::string_view& rest) {
    if (rest.starts_with(':')) {
        rest.remove_prefix(1);
        const std::size_t comma = rest.find(',');
        mapping.place = std::string(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma);
    }
    if (row.place_required && mapping.place.empty()) bad_option(text, "names no device");
    if (!mapping.place.empty() && !mapping.is_model() && row.place_ok && !row.place_ok(mapping.place))
        bad_option(mapping.place, "not a place of this adapter");
}

}  // namespace

std::vector<RegistryLine> registry_lines() {
    std::vector<RegistryLine> lines = program_lines();
    lines.insert(lines.end(), added_lines().begin(), added_lines().end());
    return lines;
}

std::optional<RegistryLine> bus_adapter(std::string_view prefix) {
    for (const RegistryLine& line : registry_lines())
        if (line.row->kind == PortKind::bus && line.row->prefix == prefix) return line;
    return std::nullopt;
}

AdapterRegistration::AdapterRegistration(const AdapterRow& row, ModelPlace model) : row_(row) {
    added_lines().push_back({&row, model});
}

AdapterRegistration::~AdapterRegistration() {
    std::erase_if(added_lines(), [this](const RegistryLine& line) { return line.row == &row_; });
}

std::optional<RegistryLine> line_of_mapping(std::string_view mapping) {
    const std::vector<RegistryLine> lines = registry_lines();
    for (const RegistryLine& line : lines)
        if (written_for(*line.row, mapping)) return line;
    for (const RegistryLine& line : lines)
        if (line.row->kind == PortKind::box_line && line.row->prefix.empty()) return line;
    return std::nullopt;
}

bool is_adapter_mapping(std::string_view mapping) { return bus_adapter(prefix_of(mapping)).has_value(); }

AdapterMapping parse_adapter_mapping(std::string_view text) {
    AdapterMapping mapping;
    mapping.prefix = std::string(prefix_of(text));
    const std::optional<RegistryLine> line = bus_adapter(mapping.prefix);
    if (!line) bad_option(text, "no such adapter");
    const AdapterRow& row = *line->row;
    std::string_view rest = text.substr(mapping.prefix.size());
    read_place(mapping, row, text, rest);
    if (!mapping.is_model()) {
        parse_options(row.options, rest, "unknown adapter option", mapping.options);
        return mapping;
    }
    // The model takes its own options too; the rest are its chip's, checked once all are in.
    std::vector<OptionRow> rows(row.options.begin(), row.options.end());
    const std::span<const OptionRow> model_rows = line->model.options ? line->model.options() : model_option_rows();
    rows.insert(rows.end(), model_rows.begin(), model_rows.end());
    parse_options(rows, rest, "unknown adapter option", mapping.options, &mapping.chip_options);
    check_model_chip(mapping.chip_options);
    return mapping;
}

OpenedBus open_adapter(const AdapterMapping& mapping, Clock& clock) {
    const std::optional<RegistryLine> line = bus_adapter(mapping.prefix);
    if (!line) return {nullptr, mapping.prefix + ": no such adapter"};
    if (mapping.is_model() && line->model.open) return line->model.open(mapping, clock);
    return line->row->open(mapping, clock);
}

std::string port_mappings_text() {
    std::vector<std::string_view> usages;
    const std::vector<RegistryLine> lines = registry_lines();
    for (const RegistryLine& line : lines)
        if (line.row->kind == PortKind::box_line) usages.push_back(line.row->usage);
    for (const RegistryLine& line : lines)
        if (line.row->kind == PortKind::bus) usages.push_back(line.row->usage);
    std::string text;
    for (std::size_t i = 0; i < usages.size(); ++i)
        text += (i == 0 ? "" : i + 1 == usages.size() ? " or " : ", ") + std::string(usages[i]);
    return text;
}

std::vector<AdapterFinding> list_machine_adapters() { return list_adapters(registry_lines()); }

std::vector<AdapterFinding> list_adapters(std::span<const RegistryLine> lines) {
    std::vector<AdapterFinding> found;
    for (const RegistryLine& line : lines) {
        if (!line.row->list) continue;
        std::vector<AdapterFinding> more = line.row->list();
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

}  // namespace cobaltine::adapters
