#include "vm/ch341a_gadget_serve.hpp"

namespace cobaltine::ch341a::gadget {

Served serve(GadgetPipes& pipes, sim::Ch341aDeviceModel& device, const GadgetTime& time,
             std::optional<std::size_t> end_after) {
    Served served;
    while (!end_after || served.packets < *end_after) {
        const auto packet = pipes.take_packet();
        if (!packet) return served;
        ++served.packets;
        const auto reply = device.take_packet(*packet, time.now());
        if (reply.empty()) continue;
        time.wait_until(device.bus_time());
        if (!pipes.give_reply(reply)) return served;
    }
    served.ended_by_count = true;
    return served;
}

}  // namespace cobaltine::ch341a::gadget
