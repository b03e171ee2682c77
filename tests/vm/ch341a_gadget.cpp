// The CH341A as a USB device, for the VM tests: with dummy_hcd (full speed,
// is_high_speed=0) the host's kernel and libusb see a 1a86:5512 with its bulk endpoints 02h
// and 82h of 32 bytes, and the device model with a chip model behind it answers them.
// A gadget of its own through configfs and FunctionFS, so that each of dummy_hcd's
// controllers (num=2) can carry one. Options:
// vm/ch341a_gadget_options.hpp. It says on standard error when it is configured and why it
// ended; ending unplugs the device.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "vm/ch341a_gadget_functionfs.hpp"
#include "vm/ch341a_gadget_options.hpp"
#include "vm/ch341a_gadget_service.hpp"

int main(int argc, char** argv) {
    using namespace cobaltine::ch341a::gadget;
    const auto parsed = parse_gadget_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fputs(parsed.message.c_str(), parsed.exit_code == 0 ? stdout : stderr);
        return parsed.exit_code;
    }
    try {
        return run_functionfs(*parsed.options);
    } catch (const std::exception& error) {
        say(error.what());
        return 1;
    }
}
