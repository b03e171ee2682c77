#pragma once
// A session wired as main() wires it, with the port map over a given environment and a
// clock of the test's choosing; keys are scripted and tones recorded.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/port_map.hpp"
#include "app/session_services.hpp"
#include "services/port_registers.hpp"
#include "support/scripted_terminal.hpp"

namespace cobaltine {

// An environment holding only these variables.
inline EnvironmentLookup environment_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

template <class ClockType>
struct MappedSession {
    template <class... ClockArgs>
    explicit MappedSession(const EnvironmentLookup& environment, ClockArgs&&... clock_args)
        : clock(std::forward<ClockArgs>(clock_args)...), ports(environment, clock) {
        note_ports(session.state, ports);
    }

    ClockType clock;
    ScriptedTerminal terminal;
    ToneRecorder tones;
    PortMap ports;
    SessionServices services{ports, clock, terminal, tones};
    Console& console = services.console;
    Speaker& speaker = services.speaker;
    Channels& channels = services.channels;
    EmulatedIoPorts& io = services.io_ports;
    Session& session = services.session;
};

}  // namespace cobaltine
