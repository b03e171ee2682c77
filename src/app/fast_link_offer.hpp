#pragma once
// Whether the link may carry a pass on the fast link, and at which line rate. It is made when
// the link opens and lasts until the port is opened again. Whether the
// box speaks it is learnt afresh at each hardware check, from its answer to "N". A fallback
// keeps the frames, at 9600, until the port is opened again.
#include <cstdint>
#include <optional>

#include "wire/fast_link_wire.hpp"

namespace cobaltine {

class SerialPort;
struct Session;

struct FastLinkOffer {
    enum class PortRate { untried, takes, refuses };

    std::uint32_t rate = 0;   // the port option's fast line rate; 0: off
    bool box_speaks = false;  // the last hardware check was answered with the hello byte
    PortRate port_rate = PortRate::untried;
    bool fallen_back = false;  // the fast rate failed: the frames go at 9600
    // The box refused every enter in this mode (a box over a bus and the wide types): the
    // passes in it take the plain commands.
    std::optional<std::uint8_t> refused_mode = std::nullopt;

    bool offered() const { return rate != 0 && box_speaks && port_rate != PortRate::refuses; }
};

// The port option's default, and what the built-in box runs at.
inline constexpr std::uint32_t default_fast_line_rate = wire::fast_rate_1m;

// The offer for the link the session has just opened on its port, from that port's fast
// option. A fallback of the link before is forgotten.
void OfferFastLink(Session& session);

// Called with every answer to "N" (no_answer included).
void NoteHardwareAnswer(FastLinkOffer& offer, int answer);

// offered(), and the first time it is, whether the port takes the fast rate and 9600 again:
// it is set to each in turn while nothing is on the line, and is left at 9600.
bool FastLinkReady(FastLinkOffer& offer, SerialPort& port);

}  // namespace cobaltine
