// The program's own work per exchange, without any terminal or pseudo-terminal: a whole
// Read of a 24C256 in the rig (the built-in box without delays, the screen model, the
// buffer file) against a loop that sends the same commands straight to the same box.
// Google Benchmark times both; the figure is the ratio of their processor times.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "groups.hpp"
#include "services/link_settings.hpp"
#include "sim/sim_box.hpp"
#include "support/rig.hpp"

namespace cobaltine::bench {

namespace {

constexpr int chip_size = 32768;
const std::string box_options = "chip=24c256,timing=fast";

void program_read(benchmark::State& state) {
    testing::Rig rig({.com1 = box_options});
    rig.start_up();
    rig.type_line("T");
    rig.type("0");  // the dialog's key for the 24C256
    rig.menu_pass();
    for (auto _ : state) {
        rig.type_line("R");
        rig.type(" ");
        rig.menu_pass();
    }
    if (rig.row(7).find("Done.") == std::string::npos) state.SkipWithError("the Read did not end with Done.");
    state.SetItemsProcessed(state.iterations() * chip_size);
}

void minimal_read(benchmark::State& state) {
    VirtualClock clock;
    sim::SimBox box(box_options, clock);
    auto port = box.open(LinkSettings{});
    port->send(std::string("T\x01", 2));
    for (auto _ : state) {
        port->send(std::string("C\xA0", 2));
        for (int address = 0; address < chip_size; ++address) {
            const char command[3] = {'R', static_cast<char>(address & 0xFF), static_cast<char>(address >> 8)};
            port->send(std::string_view(command, 3));
            port->wait_for_byte(clock.now() + std::chrono::milliseconds(300));
            benchmark::DoNotOptimize(port->read_bytes(port->bytes_waiting()));
        }
    }
    state.SetItemsProcessed(state.iterations() * chip_size);
}

// Shows the runs as the console reporter does and keeps each one's processor time.
class KeepingReporter final : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;  // without the /min_time:... suffix
            seconds_per_iteration[name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            iterations[name] = run.iterations;
        }
    }
    std::map<std::string, double> seconds_per_iteration;
    std::map<std::string, benchmark::IterationCount> iterations;
};

}  // namespace

Figures micro_figures() {
    benchmark::RegisterBenchmark("program_read_24c256", program_read)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("minimal_read_24c256", minimal_read)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();

    const double program = reporter.seconds_per_iteration.at("program_read_24c256");
    const double loop = reporter.seconds_per_iteration.at("minimal_read_24c256");
    return {figure("micro", "In-process exchange cost: 24C256 Read in the rig, program / minimal loop (CPU time)",
                   program / loop, "x",
                   seconds_text(program / chip_size) + " / " + seconds_text(loop / chip_size) +
                       " per exchange on the built-in box without delays (Google Benchmark, " +
                       std::to_string(reporter.iterations.at("program_read_24c256")) + " and " +
                       std::to_string(reporter.iterations.at("minimal_read_24c256")) + " Reads)")};
}

}  // namespace cobaltine::bench
