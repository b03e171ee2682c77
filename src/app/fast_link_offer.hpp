#pragma once
// Whether an opened link may carry a pass on the fast link, and at which line rate. It is
// made when the link opens and lasts until the port is opened again; a fallback ends it.
#include <cstdint>
#include <string_view>

namespace cobaltine {

class SerialPort;

struct FastLinkOffer {
    std::uint32_t rate = 0;  // the fast line rate; 0: never offered
    bool fallen_back = false;

    bool offered() const { return rate != 0 && !fallen_back; }
};

// The port option's default, and what the built-in box runs at.
inline constexpr std::uint32_t default_fast_line_rate = 1000000;

struct Session;

// Offered when the firmware text ends with the fast link's mark, the port's fast option is a
// rate (not 0, "off") and the port takes both that rate and 9600: it is set to each in turn
// while nothing is on the line, and is left at 9600.
FastLinkOffer OfferFastLink(std::string_view firmware_text, SerialPort& port, std::uint32_t rate);

// The offer for the link the session has just opened on its port: the firmware text counts
// only for the port that gave it (a port choice asks for no text). A fallback of the link
// before is forgotten.
void OfferFastLink(Session& session);

}  // namespace cobaltine
