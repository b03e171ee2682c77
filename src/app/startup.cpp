#include "app/startup.hpp"

#include <string_view>

#include "app/addressing_mode.hpp"
#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "app/session.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine {

std::string QueryFirmware(Session& session) { return QueryFirmware(session.channels.serial(), session.clock); }

std::string QueryFirmware(SerialPort& link, Clock& clock) {
    const char query = static_cast<char>(wire::cmd_firmware);
    link.send(std::string_view(&query, 1));
    // Every byte counts here, also those already waiting behind the first: USB adapters
    // deliver the text in bursts, and taking one byte per wait would keep only its first.
    std::string text;
    while (text.size() < firmware_text_limit) {
        if (!link.wait_for_byte(clock.now() + answer_limit)) break;
        std::size_t n = std::min(link.bytes_waiting(), firmware_text_limit - text.size());
        text += link.read_bytes(n);
    }
    return text;
}

void StartUp(Session& session) {
    session.console.set_colours(7, 0);
    session.state.device_type = start_up_device_type;

    PortProbe probe = PortProbe::not_a_port;
    for (char n : {'1', '2'}) {
        session.state.port_name = std::string("COM") + n;
        probe = ProbePort(session, session.state.port_name);
        if (probe == PortProbe::box_found) break;
    }
    if (probe == PortProbe::box_found) {
        OpenProgrammerLink(session, session.state.port_name);
        session.state.firmware_version = QueryFirmware(session);
        session.state.firmware_names_an_adapter =
            session.state.direct_adapters[static_cast<std::size_t>(session.state.port_name.back() - '1')];
        SendAddressingMode(session);
        OfferFastLink(session);
        session.state.port_state = PortState::open;
    } else {
        session.state.port_name = "select one";
        session.state.port_state = PortState::closed;
        session.state.firmware_version.clear();
        session.state.firmware_names_an_adapter = false;
        session.state.fast_link = {};
    }
}

}  // namespace cobaltine
