#pragma once
// The program-wide working state: what every command reads and changes.
#include <string>

#include "app/device_types.hpp"

namespace cobaltine {

enum class PortState { closed, open };  // open exactly when the programmer link is open

struct WorkingState {
    DeviceType device_type = start_up_device_type;
    std::string port_name = "select one";
    PortState port_state = PortState::closed;
    std::string firmware_version;

    int end_address() const { return device_type_info(device_type).end_address; }
};

}  // namespace cobaltine
