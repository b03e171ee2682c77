#pragma once
// The program-wide working state: what every command reads and changes.
#include <string>

namespace cobaltine {

struct WorkingState {
    int device_type = 3;    // 24C02
    int end_address = 255;
    std::string port_name = "select one";
    int port_state = 0;     // 1 exactly when the programmer link is open
    std::string firmware_version;
};

}  // namespace cobaltine
