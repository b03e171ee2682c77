#include "app/fast_link_offer.hpp"

#include "app/session.hpp"
#include "services/serial_port.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

void OfferFastLink(Session& session) {
    WorkingState& state = session.state;
    state.fast_link = {};
    const char digit = state.port_name.empty() ? '\0' : state.port_name.back();
    if (digit != '1' && digit != '2') return;
    state.fast_link.rate = state.fast_line_rates[static_cast<std::size_t>(digit - '1')];
}

void NoteHardwareAnswer(FastLinkOffer& offer, int answer) { offer.box_speaks = answer == wire::fast_link_hello; }

bool FastLinkReady(FastLinkOffer& offer, SerialPort& port) {
    if (!offer.offered()) return false;
    if (offer.port_rate == FastLinkOffer::PortRate::untried) {
        // The rate is tried first, so that a port that takes neither is left as it was.
        const bool takes_rate = port.set_line_rate(offer.rate);
        const bool takes_plain = port.set_line_rate(wire::plain_line_rate);
        offer.port_rate = takes_rate && takes_plain ? FastLinkOffer::PortRate::takes : FastLinkOffer::PortRate::refuses;
    }
    return offer.offered();
}

}  // namespace cobaltine
