#pragma once
// The box's addressing mode, set by "T" and a mode byte. The box keeps it, also from an
// earlier run of the program, so the mode of the type on screen is sent wherever the two
// could disagree: after the firmware query, after a port is chosen, and with a new type.
#include <cstdint>

#include "app/device_types.hpp"

namespace cobaltine {

struct Session;

std::uint8_t addressing_mode_byte(DeviceType device_type);

// Sends "T" and the mode byte of the working state's device type on the programmer link.
void SendAddressingMode(Session& session);

}  // namespace cobaltine
