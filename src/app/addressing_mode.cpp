#include "app/addressing_mode.hpp"

#include <string>

#include "app/device_types.hpp"
#include "app/session.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine {

std::uint8_t addressing_mode_byte(DeviceType device_type) {
    const DeviceTypeInfo& type = device_type_info(device_type);
    if (type.addressing == AddressingClass::one_byte) return wire::one_byte_mode;
    return has_wide_blocks(type) ? wire::wide_mode : wire::two_byte_mode;
}

void SendAddressingMode(Session& session) {
    const std::string bytes{static_cast<char>(wire::cmd_type),
                            static_cast<char>(addressing_mode_byte(session.state.device_type))};
    session.channels.serial().send(bytes);
}

}  // namespace cobaltine
