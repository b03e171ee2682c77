#include "link/protocol.hpp"

#include <string>

#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "link/box_handshake.hpp"
#include "link/target.hpp"
#include "services/screen.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine {

void SendBytes(Session& session, std::string_view bytes) { session.channels.serial().send(bytes); }

void SendByte(Session& session, int value) { SendByte(session.channels.serial(), value); }

Hardware HardwareCheck(Session& session) {
    int answer = no_answer;
    if (session.state.port_state == PortState::open) {
        answer = BoxHandshake(
            session.channels.serial(), session.clock,
            {.command_line_type = nullptr, .fast_line_rate = 0, .catch_up = [&session] { session.console.refresh(); }});
    }
    NoteHardwareAnswer(session.state.fast_link, answer);
    if (answer != no_answer) return Hardware::found;
    session.console.place_cursor(20, 1);
    // The row may hold the longer "Port not open" warning: the message clears it all.
    std::string message = "Hardware not found !";
    message.resize(Screen::columns, ' ');
    session.console.print_line(message);
    session.speaker.beep();
    WaitForKey(session);
    return Hardware::not_found;
}

PassLink SessionPassLink(Session& session) {
    const char digit = session.state.port_name.empty() ? '1' : session.state.port_name.back();
    return PassLink{session.channels.serial(),
                    session.clock,
                    session.speaker,
                    device_type_info(session.state.device_type),
                    [&session] { session.console.refresh(); },
                    0,
                    &session.state.fast_link,
                    false,
                    std::nullopt,
                    std::nullopt,
                    ResolveTarget(session.port_map, digit - '0', session.channels.serial())};
}

}  // namespace cobaltine
