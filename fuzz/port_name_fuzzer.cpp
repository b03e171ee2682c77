// A port as the command line takes it (--port TEXT) and as a port's map reads it: COM1 and
// COM2 by the environment, "sim:OPTIONS", a direct adapter's mapping, or a device path with
// port options. The arguments parse to that one port or end with a usage message; the map
// either refuses the text with a usage Failure naming it, or leads the port to exactly
// one place of the kind the text names, at a fast rate the link has. Nothing is opened: a
// device path stands behind a stand-in that never opens, and texts that name a file for the
// box to make (image=, log=) are left to the box options' fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "adapters/registry/adapter_registry.hpp"
#include "app/port_map.hpp"
#include "cli/cli_request.hpp"
#include "cli/parse_request.hpp"
#include "cli/port_target.hpp"
#include "fuzz_check.hpp"
#include "services/clock.hpp"
#include "services/failure.hpp"
#include "services/tty_opener.hpp"
#include "wire/fast_link_wire.hpp"

namespace {

using namespace cobaltine;

class NeverOpened final : public TtyOpener {
public:
    std::unique_ptr<TtyLines> open_lines(int&) override { std::abort(); }
    std::unique_ptr<SerialPort> open_link(const LinkSettings&) override { std::abort(); }
    std::unique_ptr<TtyLines> link_lines() override { return nullptr; }
};

void check_arguments(const std::string& text) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"ports", "-p", text}, {"read", "out.hex", "--port", text, "-t", "24c02"}}) {
        const auto parsed = cli::parse_request(arguments);
        if (const auto* end = std::get_if<cli::ParseEnd>(&parsed)) {
            // Only a text that reads as an option may end the parse.
            FUZZ_CHECK(end->status != 0 && !end->err.empty() && text.starts_with('-'));
            continue;
        }
        const auto& request = std::get<cli::CliRequest>(parsed);
        FUZZ_CHECK(request.ports == std::vector<std::string>{text});
    }
}

void check_map(const std::string& text) {
    const EnvironmentLookup environment = [&](const std::string& name) -> std::optional<std::string> {
        return name == "COBALTINE_COM1" ? text : std::string("none");
    };
    const std::string mapping = cli::mapping_of(text, environment);
    if (mapping != text) FUZZ_CHECK(text.size() == 4 && (text.back() == '1' || text.back() == '2'));  // COM1, COM2
    if (mapping.find("image=") != std::string::npos || mapping.find("log=") != std::string::npos) return;
    VirtualClock clock;
    std::unique_ptr<PortMap> map;
    try {
        map = std::make_unique<PortMap>(environment, clock,
                                        [](const std::string&, Clock&) { return std::make_unique<NeverOpened>(); });
    } catch (const Failure& refusal) {
        FUZZ_CHECK(refusal.kind() == FailureKind::usage);
        FUZZ_CHECK(refusal.text().starts_with("COBALTINE_COM1=" + text + ": "));
        return;
    }
    const bool none = text.empty() || text == "none";
    FUZZ_CHECK(map->mapping(1) == (none ? std::string() : text));
    const bool sim = text.starts_with("sim:");
    const bool adapter = !sim && adapters::is_adapter_mapping(text);
    FUZZ_CHECK((map->box_line(1) != nullptr) == (!adapter && !none));
    FUZZ_CHECK((map->adapter(1) != nullptr) == adapter);
    FUZZ_CHECK((map->hardware(1) != nullptr) == !none);
    const std::uint32_t rate = map->fast_line_rate(1);
    FUZZ_CHECK(rate == 0 || wire::is_fast_line_rate(rate));
    if (adapter || none) FUZZ_CHECK(rate == 0);  // the fast link is never offered there
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An argument or an environment value ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    check_arguments(text);
    check_map(text);
    return 0;
}
