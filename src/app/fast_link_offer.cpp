#include "app/fast_link_offer.hpp"

#include "app/session.hpp"
#include "services/serial_port.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

FastLinkOffer OfferFastLink(std::string_view firmware_text, SerialPort& port, std::uint32_t rate) {
    if (rate == 0 || !firmware_text.ends_with(wire::fast_link_mark)) return {};
    // The rate is tried first, so that a port that takes neither is left as it was.
    const bool takes_rate = port.set_line_rate(rate);
    if (!port.set_line_rate(wire::plain_line_rate) || !takes_rate) return {};
    return FastLinkOffer{rate, false};
}

void OfferFastLink(Session& session) {
    WorkingState& state = session.state;
    state.fast_link = {};
    if (state.firmware_port.empty() || state.port_name != state.firmware_port) return;
    const char digit = state.port_name.back();
    if (digit != '1' && digit != '2') return;
    const std::uint32_t rate = state.fast_line_rates[static_cast<std::size_t>(digit - '1')];
    state.fast_link = OfferFastLink(state.firmware_version, session.channels.serial(), rate);
}

}  // namespace cobaltine
