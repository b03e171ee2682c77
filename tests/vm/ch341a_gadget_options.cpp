#include "vm/ch341a_gadget_options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace cobaltine::ch341a::gadget {

ParsedOptions parse_gadget_options(const std::vector<std::string>& arguments) {
    GadgetOptions options;
    std::string chip = "24c02";
    std::string release = "0304";
    std::size_t end_after = 0;
    CLI::App app("The CH341A as a USB gadget, a 24Cxx behind it", "ch341a-gadget");
    app.add_option("--chip", chip, "the chip in the socket: 24c00 ... 24c256, or none");
    app.add_option("--image", options.image, "the file that keeps the chip's contents");
    auto* end = app.add_option("--end-after", end_after, "unplug after this many packets from the host")
                    ->check(CLI::PositiveNumber);
    app.add_flag("--serial-mode", options.serial_mode, "show the board in serial mode (USB 1a86:5523)");
    app.add_option("--release", release, "bcdDevice, four hex digits");
    app.add_option("--gadget", options.gadget, "the gadget's name in configfs");
    app.add_option("--udc", options.udc, "the controller it is bound to");

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(error, out, err);
        return {std::nullopt, code, out.str() + err.str()};
    }
    if (end->count() > 0) options.end_after = end_after;
    if (chip == "none") {
        options.chip = std::nullopt;
    } else if (auto type = sim::chip_type_named(chip)) {
        options.chip = *type;
    } else {
        return {std::nullopt, 2, "--chip: no such chip: " + chip + "\n"};
    }
    const bool hex = release.size() == 4 &&
                     std::all_of(release.begin(), release.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!hex) return {std::nullopt, 2, "--release: four hex digits, not " + release + "\n"};
    options.release = static_cast<std::uint16_t>(std::stoul(release, nullptr, 16));
    return {options, 0, {}};
}

}  // namespace cobaltine::ch341a::gadget
