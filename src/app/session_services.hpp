#pragma once
// The services a session works through, wired in one place: the channels and the controller
// registers over the ports, the console on a terminal, the speaker on a tone output. The
// program and the tests build their sessions here; the command line needs no session (its
// ports take the link basics' routines on a port and a clock).
#include "app/port_map.hpp"
#include "app/session.hpp"
#include "services/channels.hpp"
#include "services/clock.hpp"
#include "services/console.hpp"
#include "services/port_registers.hpp"
#include "services/serial_port.hpp"
#include "services/speaker.hpp"
#include "services/terminal.hpp"

namespace cobaltine {

struct SessionServices {
    SessionServices(PortProvider& ports, Clock& clock, Terminal& terminal, ToneOutput& tones)
        : console(terminal),
          speaker(clock, tones),
          channels(ports),
          io_ports(ports),
          session{console, clock, speaker, channels, io_ports} {}
    // A session over a port map: the passes see where its ports lead.
    SessionServices(PortMap& ports, Clock& clock, Terminal& terminal, ToneOutput& tones)
        : SessionServices(static_cast<PortProvider&>(ports), clock, terminal, tones) {
        session.port_map = &ports;
    }
    SessionServices(const SessionServices&) = delete;
    SessionServices& operator=(const SessionServices&) = delete;

    Console console;
    Speaker speaker;
    Channels channels;
    EmulatedIoPorts io_ports;
    Session session;
};

}  // namespace cobaltine
