#include "link/port_select_dialog.hpp"

#include <string>

#include "app/addressing_mode.hpp"
#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "app/session.hpp"

namespace cobaltine {
namespace {

constexpr int box_column = 49;

void draw(Session& session, int row, const std::string& text) {
    session.console.place_cursor(row, box_column);
    session.console.print(text);
}

}  // namespace

void PortSelectDialog(Session& session) {
    const std::string remembered = session.state.port_name;
    const std::string edge(19, '\xC4');
    draw(session, 14, "\xDA" + edge + "\xBF");
    draw(session, 15, "\xB3 Available ports : \xB3");

    std::string accepted = "\x1B";
    int row = 16;
    for (char n : {'1', '2'}) {
        session.state.port_name = std::string("COM") + n;
        const PortProbe probe = ProbePort(session, session.state.port_name);
        if (probe == PortProbe::box_found) {
            draw(session, row++, std::string("\xB3 ") + n + ". " + session.state.port_name + "           \xB3");
            accepted += n;
        } else if (probe == PortProbe::no_box) {
            draw(session, row++, "\xB3    " + session.state.port_name + "           \xB3");
        }
    }
    if (accepted.size() == 1) draw(session, row++, "\xB3 (none, press ESC) \xB3");
    draw(session, row, "\xC0" + edge + "\xD9");

    std::string key;
    for (;;) {
        key = session.console.wait_key();
        if (key.size() == 1 && accepted.find(key[0]) != std::string::npos) break;
    }
    if (key[0] == '\x1B') {
        session.state.port_name = remembered;
        return;
    }
    session.channels.close_all();
    session.state.port_name = std::string("COM") + key[0];
    OpenProgrammerLink(session, session.state.port_name);
    SendAddressingMode(session);
    OfferFastLink(session);
    session.state.port_state = PortState::open;
}

}  // namespace cobaltine
