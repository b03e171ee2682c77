// A kind of port of the test's own, registered while the test runs: the listing of "ports",
// the help texts and the mapping's options take it from its row and its registry line alone;
// the port map opens a box line of the test's own the same way.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_adapter.hpp"
#include "adapters/linux_i2c/linux_i2c_adapter.hpp"
#include "adapters/registry/adapter_registry.hpp"
#include "adapters/registry/sim_box_line.hpp"
#include "adapters/serial_line/serial_line_adapter.hpp"
#include "app/port_map.hpp"
#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "services/clock.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "sim/sim_box.hpp"
#include "support/cli_run.hpp"
#include "support/mapped_session.hpp"
#include "wire/fast_link_wire.hpp"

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

// A box at the end of a line of the test's own, "bench:OPTIONS": the built-in box behind it,
// the fast link at 250000, and how often it was told to let its probe's descriptor go.
struct BenchLine final : adapters::BoxLinePort {
    BenchLine(std::string_view options, Clock& clock) : box(options, clock) {}
    std::unique_ptr<SerialPort> open(const LinkSettings& settings) override { return box.open(settings); }
    PortHardware& hardware() override { return box.hardware(); }
    void release_probe() override { ++released; }
    std::uint32_t fast_line_rate() const override { return wire::fast_rate_250k; }

    sim::SimBox box;
    int released = 0;
};

std::unique_ptr<adapters::BoxLinePort> open_bench_line(std::string_view mapping, Clock& clock,
                                                       const TtyOpenerFactory&) {
    return std::make_unique<BenchLine>(mapping.substr(mapping.find(':') + 1), clock);
}

const adapters::AdapterRow bench_row{.prefix = "bench",
                                     .name = "a box on the bench's own line",
                                     .kind = adapters::PortKind::box_line,
                                     .usage = "bench:OPTIONS",
                                     .place_required = false,
                                     .place_ok = nullptr,
                                     .options = {},
                                     .list = nullptr,
                                     .open = nullptr,
                                     .open_line = open_bench_line};

TEST(AdapterRegistry, EachMappingBelongsToOneLine) {
    const adapters::AdapterRegistration registration(bench_row);
    struct Case {
        const char* mapping;
        const adapters::AdapterRow* row;
    };
    // A box line's prefix counts only with its colon; whatever no prefix takes is a path.
    const Case cases[] = {
        {"/dev/ttyUSB0,assume_lines", &adapters::serial_line_adapter},
        {"sim:chip=24c16", &adapters::sim_box_adapter},
        {"sim:", &adapters::sim_box_adapter},
        {"sim", &adapters::serial_line_adapter},
        {"sim,fast=off", &adapters::serial_line_adapter},
        {"simulator:1", &adapters::serial_line_adapter},
        {"bench:chip=24c02", &bench_row},
        {"bench", &adapters::serial_line_adapter},
        {"i2c:/dev/i2c-1,pins=2", &adapters::linux_i2c_adapter},
        {"ch341a", &adapters::ch341a_adapter},
        {"ch341a,speed=100", &adapters::ch341a_adapter},
    };
    for (const Case& c : cases) {
        const auto line = adapters::line_of_mapping(c.mapping);
        ASSERT_TRUE(line) << c.mapping;
        EXPECT_EQ(line->row, c.row) << c.mapping << ": " << line->row->name;
    }
    // The help texts name it among the box lines, ahead of the buses.
    EXPECT_EQ(adapters::port_mappings_text(),
              "a device path, sim:OPTIONS, bench:OPTIONS, i2c:/dev/i2c-N or ch341a[:BUS-PORT]");
}

TEST(AdapterRegistry, ABoxLineOfItsOwnIsOpenedByThePortMap) {
    const adapters::AdapterRegistration registration(bench_row);
    VirtualClock clock;
    PortMap ports(environment_of({{"COBALTINE_COM1", "bench:chip=24c16"}, {"COBALTINE_COM2", "bench:chip=24c02"}}),
                  clock);
    auto* first = static_cast<BenchLine*>(ports.box_line(1));
    auto* second = static_cast<BenchLine*>(ports.box_line(2));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(ports.adapter(1), nullptr);
    EXPECT_EQ(ports.hardware(1), &first->box.hardware());
    EXPECT_EQ(ports.fast_line_rate(1), wire::fast_rate_250k);
    // The link opens on its line, and the other port's probe lets its descriptor go.
    EXPECT_NE(ports.open(1, LinkSettings{}), nullptr);
    EXPECT_EQ(first->released, 0);
    EXPECT_EQ(second->released, 1);

    // Its open's refusal names the port's variable, as the program's own lines do.
    try {
        PortMap refused(environment_of({{"COBALTINE_COM1", "bench:chip=24c99"}, {"COBALTINE_COM2", "none"}}), clock);
        FAIL() << "taken";
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind(), FailureKind::usage);
        EXPECT_TRUE(e.text().starts_with("COBALTINE_COM1=bench:chip=24c99: ")) << e.text();
    }
}

}  // namespace
}  // namespace cobaltine::testing
