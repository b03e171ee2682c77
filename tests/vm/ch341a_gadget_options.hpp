#pragma once
// What a VM case tells the CH341A gadget:
//
//   ch341a-gadget [--chip 24c256|...|none] [--image PATH] [--end-after N] [--serial-mode]
//                 [--release HEX] [--gadget NAME] [--udc NAME]
//
//   --chip        the chip in the socket (default 24c02; none: an empty socket)
//   --image       the chip's contents live in PATH (created all FFh when missing)
//   --end-after   after N packets from the host, the gadget closes: the device is unplugged
//   --serial-mode the board's jumper in serial mode: USB 1a86:5523, and nothing served
//   --release     bcdDevice, four hex digits (default 0304)
//   --gadget      the gadget's name in configfs (default ch341a0); its FunctionFS is
//                 mounted at /dev/ffs-NAME
//   --udc         the controller it is bound to, as /sys/class/udc names it (default
//                 dummy_udc.0): one gadget on each controller
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/chip_model.hpp"

namespace cobaltine::ch341a::gadget {

struct GadgetOptions {
    std::optional<sim::ChipType> chip = sim::ChipType::c24c02;
    std::string image;
    std::optional<std::size_t> end_after;
    bool serial_mode = false;
    std::uint16_t release = 0x0304;
    std::string gadget = "ch341a0";
    std::string udc = "dummy_udc.0";
};

struct ParsedOptions {
    std::optional<GadgetOptions> options;  // none: exit with `exit_code`, `message` said
    int exit_code = 0;
    std::string message;
};

ParsedOptions parse_gadget_options(const std::vector<std::string>& arguments);

}  // namespace cobaltine::ch341a::gadget
