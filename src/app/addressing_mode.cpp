#include "app/addressing_mode.hpp"

#include <string>

#include "app/device_types.hpp"
#include "app/session.hpp"

namespace cobaltine {

std::uint8_t addressing_mode_byte(DeviceType device_type) {
    return device_type_info(device_type).addressing == AddressingClass::two_byte ? two_byte_mode : one_byte_mode;
}

void SendAddressingMode(Session& session) {
    const std::string bytes{'T', static_cast<char>(addressing_mode_byte(session.state.device_type))};
    session.channels.serial().send(bytes);
}

}  // namespace cobaltine
