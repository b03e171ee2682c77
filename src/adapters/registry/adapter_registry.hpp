#pragma once
// Every kind of port the program reaches, one line each (adapter_registry.cpp), and what is
// read from the lines: which line a port's mapping belongs to, a bus adapter's mapping parsed
// by its row, its bus opened (or the chip model behind the adapter's own code, for the place
// "model", model_places.hpp), the machine's adapters listed, and the help texts' list of
// mappings. The built-in box is a box line of its own (sim_box_line.hpp). A new adapter is its
// folder and one line.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/row/adapter_mapping.hpp"
#include "adapters/row/adapter_row.hpp"
#include "services/clock.hpp"

namespace cobaltine::adapters {

// The place "model" of a bus adapter: the chip model behind the adapter's own code.
struct ModelPlace {
    OpenedBus (*open)(const AdapterMapping& mapping, Clock& clock) = nullptr;
    std::span<const OptionRow> (*options)() = nullptr;  // its own options beside the adapter's
};

struct RegistryLine {
    const AdapterRow* row;
    ModelPlace model;  // none: the row's own open takes "model" too
};

// The lines, those of the program first, then any added.
std::vector<RegistryLine> registry_lines();
// The bus adapter whose mappings begin with prefix, or null.
std::optional<RegistryLine> bus_adapter(std::string_view prefix);
// The line a port's mapping belongs to: the adapter whose prefix it is written with, and
// otherwise the serial device at a path.
std::optional<RegistryLine> line_of_mapping(std::string_view mapping);

// Adds a line while it lives (a test's own adapter, say); the row must outlive it.
class AdapterRegistration {
public:
    explicit AdapterRegistration(const AdapterRow& row, ModelPlace model = {});
    ~AdapterRegistration();
    AdapterRegistration(const AdapterRegistration&) = delete;
    AdapterRegistration& operator=(const AdapterRegistration&) = delete;

private:
    const AdapterRow& row_;
};

// Whether the mapping names a bus adapter (its prefix is a line's).
bool is_adapter_mapping(std::string_view mapping);
// A bad mapping throws a usage Failure naming the option.
AdapterMapping parse_adapter_mapping(std::string_view mapping);
// The bus of a parsed mapping, or why it cannot be opened.
OpenedBus open_adapter(const AdapterMapping& mapping, Clock& clock);

// "a device path, sim:OPTIONS, i2c:/dev/i2c-N or ch341a[:BUS-PORT]": how every kind of port
// is written, the built-in box among them.
std::string port_mappings_text();
// Every bus adapter of this machine, as the mappings that reach them; or those of some lines.
std::vector<AdapterFinding> list_machine_adapters();
std::vector<AdapterFinding> list_adapters(std::span<const RegistryLine> lines);

}  // namespace cobaltine::adapters
