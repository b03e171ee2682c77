// A kind of port of the test's own, registered while the test runs: the listing of "ports",
// the help texts and the mapping's options take it from its row and its registry line alone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "adapters/registry/adapter_registry.hpp"
#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "services/clock.hpp"
#include "support/cli_run.hpp"
#include "support/mapped_session.hpp"

namespace cobaltine::testing {
namespace {

constexpr adapters::OptionRow probe_options[] = {
    adapters::pins_option,
    {.name = "level",
     .syntax = "level=0..3",
     .help = "the probe's drive level",
     .read = adapters::read_number<3>,
     .problem = "expected 0 to 3",
     .quotes_value = true},
};

std::vector<adapters::AdapterFinding> list_probes() {
    return {{"probe:bench-7", "Bench probe 2.1", {}, false, false, {}}};
}

// It never opens: the test sees its own reason, with the option it was given.
adapters::OpenedBus open_probe(const adapters::AdapterMapping& mapping, Clock&) {
    return {nullptr, "the bench probe is away (level " + std::to_string(mapping.options.value_or("level", 0)) + ")"};
}

const adapters::AdapterRow probe_row{.prefix = "probe",
                                     .name = "a bench probe",
                                     .kind = adapters::PortKind::bus,
                                     .usage = "probe:NAME",
                                     .place_required = true,
                                     .place_ok = [](std::string_view place) { return place.starts_with("bench-"); },
                                     .options = probe_options,
                                     .list = list_probes,
                                     .open = open_probe};

TEST(AdapterRegistry, ARowOfItsOwnIsListedHelpedAndParsed) {
    const adapters::AdapterRegistration registration(probe_row);

    // "ports" without --port lists it (only its line: the machine's own adapters stay unopened).
    std::ostringstream out;
    std::ostringstream err;
    cli::CliContext context{environment_of({{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}}),
                            [] { return std::make_unique<VirtualClock>(); }, out, err};
    context.survey_adapters = [] {
        const adapters::RegistryLine own[] = {*adapters::bus_adapter("probe")};
        return adapters::list_adapters(own);
    };
    cli::run_command_line({"ports"}, context);
    EXPECT_NE(out.str().find("probe:bench-7  Bench probe 2.1  -\n"), std::string::npos) << out.str();

    // The help of --port names it after the adapters of the program.
    const CliRun help = run_cli({"read", "--help"});
    EXPECT_NE(help.out.find("i2c:/dev/i2c-N, ch341a[:BUS-PORT] or probe:NAME"), std::string::npos) << help.out;

    // Its mappings are read by its row: its place, its options, and no other adapter's; one
    // that reads well is opened by its row.
    struct Case {
        const char* mapping;
        const char* said;  // on standard error
    };
    const Case cases[] = {
        {"probe:bench-7,level=2,pins=1", "the bench probe is away (level 2)"},
        {"probe:bench-7,level=4", "level: expected 0 to 3, got '4'"},
        {"probe:bench-7,speed=100", "speed: unknown adapter option"},
        {"probe:rack-1", "rack-1: not a place of this adapter"},
        {"probe", "names no device"},
    };
    for (const Case& c : cases) {
        const CliRun run = run_cli({"info", "-p", c.mapping, "-t", "24c02"});
        EXPECT_NE(run.status, cli::exit_done) << c.mapping;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.mapping << ": " << run.err;
    }
}

TEST(AdapterRegistry, ALineLastsAsLongAsItsRegistration) {
    {
        const adapters::AdapterRegistration registration(probe_row);
        EXPECT_TRUE(adapters::is_adapter_mapping("probe:bench-1"));
    }
    EXPECT_FALSE(adapters::is_adapter_mapping("probe:bench-1"));
    EXPECT_TRUE(adapters::is_adapter_mapping("i2c:/dev/i2c-1"));
}

}  // namespace
}  // namespace cobaltine::testing
