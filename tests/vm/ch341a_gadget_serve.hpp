#pragma once
// The gadget's endpoints served with the device model: each packet the host sends on the
// bulk OUT endpoint is carried out, and its reply, if any, goes on the bulk IN endpoint once
// the bus work that makes it is done (the gadget waits for that moment, as the chip would
// take that long). It ends when the host goes away, or after a given number of packets:
// then the gadget closes, and the host sees the device unplugged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "services/clock.hpp"
#include "sim/ch341a_device_model.hpp"

namespace cobaltine::ch341a::gadget {

class GadgetPipes {
public:
    virtual ~GadgetPipes() = default;
    // The next packet from the host; nullopt once the host has gone.
    virtual std::optional<std::vector<std::uint8_t>> take_packet() = 0;
    // A reply to the host; false once the host has gone.
    virtual bool give_reply(std::span<const std::uint8_t> reply) = 0;
};

struct GadgetTime {
    std::function<Instant()> now;
    std::function<void(Instant)> wait_until;
};

struct Served {
    std::size_t packets = 0;
    bool ended_by_count = false;  // else the host went away
};

Served serve(GadgetPipes& pipes, sim::Ch341aDeviceModel& device, const GadgetTime& time,
             std::optional<std::size_t> end_after);

}  // namespace cobaltine::ch341a::gadget
