#pragma once
// A running program: the working state and the services it works through. The real
// program wires it to the terminal, the steady clock and the serial devices; the rig wires
// it to a screen model with scripted keys, a virtual clock and the in-process box.
#include "app/working_state.hpp"
#include "services/channels.hpp"
#include "services/clock.hpp"
#include "services/console.hpp"
#include "services/port_registers.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

class PortMap;

struct Session {
    Console& console;
    Clock& clock;
    Speaker& speaker;
    Channels& channels;
    IoPorts& io_ports;  // the controller registers the probe reads and writes
    // Where the ports lead, when a port map is behind the channels (null: a test's own ports,
    // every one a box line).
    PortMap* port_map = nullptr;
    WorkingState state{};
};

// Menu channels; channel 1 is always the serial link.
inline constexpr int user_file_channel = 2;
inline constexpr int buffer_channel = 3;

}  // namespace cobaltine
