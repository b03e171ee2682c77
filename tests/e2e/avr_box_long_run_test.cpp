// The simulated box after a long time: the firmware runs in process on libsimavr with a
// 24C512 (the chip model behind the TWI model), and bytes go in at chosen moments of simulated
// time. A plain pass over one of the large chips takes twenty minutes and more of it, so the
// chip's write cycle has to keep its time there as at the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/patterns.hpp"
#include "wire/box_commands.hpp"

#ifdef COBALTINE_FIRMWARE_ELF
#include "avrbox/avr_box.hpp"
#include "avrbox/simulated_avr.hpp"
#include "sim/box_options.hpp"
#endif

namespace cobaltine {
namespace {

using testing::bytes;
using namespace std::chrono_literals;

#ifdef COBALTINE_FIRMWARE_ELF

using avrbox::cpu_frequency;
using avrbox::Cycle;

class SimulatedBox {
public:
    explicit SimulatedBox(const std::string& options)
        : box_(
              sim::parse_box_options(options), COBALTINE_FIRMWARE_ELF,
              [this](std::uint8_t byte, Cycle) { answers_ += static_cast<char>(byte); },
              [](Cycle cycle) { return avrbox::cycles_to_duration(cycle); }) {}

    // The request sent at the given cycle (the present one if that has passed) and what the
    // firmware answers within a simulated second after it, or before it waits for the PC again.
    std::string exchange_at(Cycle sent, const std::string& request, std::size_t count) {
        answers_.clear();
        for (const char c : request) box_.receive(static_cast<std::uint8_t>(c), sent, wire::plain_line_rate);
        const Cycle give_up = std::max(sent, box_.cycle()) + cpu_frequency;
        // The run ends early when the firmware waits for the PC again.
        do {
            box_.run_until(give_up);
        } while (answers_.size() < count && box_.cycle() < give_up && !box_.idle());
        return answers_;
    }

private:
    avrbox::AvrBox box_;
    std::string answers_;
};

// The cycles as durations and back, at 16 MHz (62.5 ns a cycle), from the first cycle to days
// of simulated time.
TEST(AvrCycleTime, CyclesAndDurationsConvertExactlyAtAnyCount) {
    struct Case {
        Cycle cycles;
        Duration duration;
    };
    const Case cases[] = {
        {0, 0ns},
        {2, 125ns},
        {16'000'000, 1s},
        {18'400'000'000, 1150s},                // a plain pass over a 24C512
        {18'460'000'000, 1153750ms},            // past 2^64 / 10^9 cycles
        {16'000'000ull * 86'400 * 7, 7 * 24h},  // a week
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        EXPECT_EQ(avrbox::cycles_to_duration(c.cycles), c.duration);
        EXPECT_EQ(avrbox::duration_to_cycles(c.duration), c.cycles);
    }
    // A part of a cycle is no cycle; an odd cycle ends half a nanosecond into its last one.
    EXPECT_EQ(avrbox::duration_to_cycles(62ns), 0u);
    EXPECT_EQ(avrbox::cycles_to_duration(1), 62ns);
    EXPECT_EQ(avrbox::duration_to_cycles(-1s), 0u);
}

constexpr Cycle cycles_of_seconds(double seconds) { return static_cast<Cycle>(seconds * cpu_frequency); }

TEST(AvrBoxLongRun, TheChipIsWrittenAndReadBackAtAnyMoment) {
    struct Moment {
        const char* name;
        double seconds;  // of simulated time
        int address;
        std::uint8_t value;
    };
    // Around 1152.9 s the cycle count times 10^9 passes 2^64.
    const std::vector<Moment> moments = {
        {"at the start", 0.0, 0x0000, 0x11},
        {"after 19 minutes", 1150.0, 0xE452, 0x22},
        {"just before 1152.9 s", 1152.5, 0xE453, 0x33},
        {"just after 1152.9 s", 1153.5, 0xE454, 0x44},
        {"after 40 minutes", 2400.0, 0xFFFF, 0x55},
    };
    SimulatedBox box("chip=24c512");
    EXPECT_EQ(box.exchange_at(0, bytes({wire::cmd_type, wire::two_byte_mode}), 0), "");
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const Moment& m = moments[i];
        SCOPED_TRACE(m.name);
        const auto low = static_cast<int>(m.address & 0xFF);
        const auto high = static_cast<int>(m.address >> 8);
        const Cycle at = cycles_of_seconds(m.seconds);
        EXPECT_EQ(box.exchange_at(at, bytes({wire::cmd_write, low, high, m.value}), 1), bytes({m.value}));
        EXPECT_EQ(box.exchange_at(at, bytes({wire::cmd_read, low, high}), 1), bytes({m.value}));
        // The cells written before are kept.
        for (std::size_t j = 0; j < i; ++j) {
            const Moment& before = moments[j];
            EXPECT_EQ(box.exchange_at(at, bytes({wire::cmd_read, before.address & 0xFF, before.address >> 8}), 1),
                      bytes({before.value}))
                << before.name;
        }
    }
}

#else

TEST(AvrBoxLongRun, NeedsTheFirmware) { GTEST_SKIP() << "no firmware in this build"; }

#endif

}  // namespace
}  // namespace cobaltine
