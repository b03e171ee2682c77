#pragma once
// The program-wide working state: what every command reads and changes.
#include <array>
#include <cstdint>
#include <string>

#include "app/device_types.hpp"
#include "app/fast_link_offer.hpp"

namespace cobaltine {

enum class PortState { closed, open };  // open exactly when the programmer link is open

struct WorkingState {
    DeviceType device_type = start_up_device_type;
    std::string port_name = "select one";
    PortState port_state = PortState::closed;
    std::string firmware_version;
    // The fast option of COM1 and COM2 (0: off), and the offer of the link now open.
    std::array<std::uint32_t, 2> fast_line_rates{default_fast_line_rate, default_fast_line_rate};
    FastLinkOffer fast_link;
    // COM1 and COM2 lead to a direct adapter, whose firmware text is its name.
    std::array<bool, 2> direct_adapters{};
    bool firmware_names_an_adapter = false;  // the link was opened on one

    int end_address() const { return device_type_info(device_type).end_address; }
};

}  // namespace cobaltine
