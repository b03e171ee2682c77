#pragma once
// What the command line runs with: the real process gives its environment, steady clocks
// and its standard streams; a test gives its own environment, virtual clocks and strings.
#include <functional>
#include <istream>
#include <memory>
#include <ostream>

#include "app/port_map.hpp"
#include "cli/adapter_listing.hpp"
#include "services/clock.hpp"

namespace cobaltine::cli {

struct CliContext {
    EnvironmentLookup environment;                       // COBALTINE_COM1, COBALTINE_COM2
    std::function<std::unique_ptr<Clock>()> make_clock;  // one for each port: each runs on its own thread
    std::ostream& out;
    std::ostream& err;
    bool err_is_terminal = false;                              // progress as a bar, redrawn in place
    std::function<bool()> interrupted = [] { return false; };  // Ctrl+C came
    // The machine's direct adapters, which "ports" without --port lists; none unless given,
    // so that only the real process looks at this machine's I2C and USB.
    std::function<std::vector<AdapterFinding>()> survey_adapters = {};
    std::istream* in = nullptr;  // standard input, for the file "-"
    // program and erase keep the chip's old contents first, in the folder the environment
    // names; only the real process unless a test asks, so that no test writes to a home.
    bool keeps_backups = false;
};

}  // namespace cobaltine::cli
