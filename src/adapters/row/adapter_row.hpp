#pragma once
// What a kind of port says of itself, in one row: how its mappings begin, its name for people,
// how its places are written, its options, how the machine's own are listed and how one is
// opened. The registry (adapters/registry) holds one line per row; the port map, the listing,
// the help texts and the option parser take everything from the rows.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/row/adapter_finding.hpp"
#include "adapters/row/adapter_mapping.hpp"
#include "adapters/row/box_line_port.hpp"
#include "adapters/row/option_row.hpp"
#include "i2c/i2c_bus.hpp"
#include "services/clock.hpp"

namespace cobaltine::adapters {

using OpenedBus = i2c::Opened<>;

enum class PortKind {
    box_line,  // a serial line with a box at its end
    bus,       // an I2C bus the program drives itself, the box living in the program
};

struct AdapterRow {
    std::string_view prefix;  // "i2c": mappings "i2c:PLACE[,OPTIONS]"; empty: a device path
    std::string_view name;    // for people: "a Linux I2C adapter (i2c-dev)"
    PortKind kind = PortKind::bus;
    std::string_view usage;       // how a mapping is written, for the help texts: "i2c:/dev/i2c-N"
    bool place_required = false;  // "i2c" needs its device; "ch341a" alone takes the first found
    // Whether a place is written as this adapter's places are ("model" always is).
    bool (*place_ok)(std::string_view place) = nullptr;
    std::span<const OptionRow> options;
    // The adapters of this kind on this machine, as the mappings that reach them; may be null.
    std::vector<AdapterFinding> (*list)() = nullptr;
    // A bus adapter's bus; the clock runs its acknowledge polls. Null for a box line.
    OpenedBus (*open)(const AdapterMapping& mapping, Clock& clock) = nullptr;
    // A box line's port. Null for a bus adapter.
    OpenBoxLine open_line = nullptr;
};

// The option that every bus adapter takes: how the chip's A2..A0 are wired.
inline constexpr std::uint32_t max_pins = 7;
inline constexpr OptionRow pins_option{.name = "pins",
                                       .syntax = "pins=0..7",
                                       .help = "how the chip's A2..A0 are wired, when not all low",
                                       .read = read_number<max_pins>,
                                       .problem = "expected 0 to 7",
                                       .quotes_value = true};
// The pins of a mapping, 0 to 7 (bit 0 is A0).
std::uint8_t pins_of(const AdapterMapping& mapping);

}  // namespace cobaltine::adapters
