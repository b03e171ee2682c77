// The simulated box's time against the physical limits, and the firmware's I2C clock in each
// mode, read off the simulated TWI: the firmware runs in process on libsimavr, bytes go in at
// a cycle and answers come out with the cycle at which their stop bit has reached the PC.
// Simulated time may be longer than the limit (the firmware's own work), never shorter.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/patterns.hpp"
#include "wire/box_commands.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

#ifdef COBALTINE_FIRMWARE_ELF
#include "avrbox/avr_box.hpp"
#include "box/core/box_options.hpp"
#endif

namespace cobaltine {
namespace {

using testing::bytes;

#ifdef COBALTINE_FIRMWARE_ELF

using avrbox::cpu_frequency;
using avrbox::Cycle;

// Ten bits at the rate, and n clocks of an I2C bus, in processor cycles.
constexpr Cycle line_bytes(std::uint32_t rate, std::size_t n) { return n * 10 * Cycle{cpu_frequency} / rate; }
constexpr Cycle bus_clocks(std::uint32_t clock, std::size_t n) { return n * Cycle{cpu_frequency} / clock; }

// The firmware with a 24C02 (its cells numbered), and the PC's end of the line.
class SimulatedBox {
public:
    SimulatedBox()
        : box_(
              box::parse_box_options("chip=24c02"), COBALTINE_FIRMWARE_ELF,
              [this](std::uint8_t byte, Cycle arrived) {
                  answers_.push_back({byte, arrived});
              },
              [](Cycle cycle) { return avrbox::cycles_to_duration(cycle); }) {}

    struct Answer {
        std::uint8_t byte;
        Cycle arrived;
    };

    // Sends the bytes at the PC's rate from the present cycle on and runs the firmware until
    // count answer bytes have come (or a simulated second has passed); returns when they were
    // sent and what came.
    Cycle exchange(const std::string& request, std::uint32_t pc_rate, std::size_t count) {
        answers_.clear();
        const Cycle sent = box_.cycle();
        for (const char c : request) box_.receive(static_cast<std::uint8_t>(c), sent, pc_rate);
        const Cycle give_up = sent + cpu_frequency;
        while (answers_.size() < count && box_.cycle() < give_up) {
            box_.run_until(box_.cycle() + 16'000);
            if (box_.idle() && answers_.size() < count) break;
        }
        // The answer's last byte has left the box once the line is quiet.
        while (box_.line_busy() && box_.cycle() < give_up) box_.run_until(box_.cycle() + 1'000);
        return sent;
    }
    const std::vector<Answer>& answers() const { return answers_; }
    std::string answer_bytes() const {
        std::string out;
        for (const Answer& a : answers_) out += static_cast<char>(a.byte);
        return out;
    }
    std::uint32_t bus_clock() const { return box_.bus_clock(); }

private:
    avrbox::AvrBox box_;
    std::vector<Answer> answers_;
};

constexpr std::uint32_t plain = wire::plain_line_rate;
constexpr std::uint32_t fast = wire::fast_rate_1m;

std::string enter_fast() { return bytes({wire::cmd_enter_fast, wire::rate_code_1m, wire::one_byte_mode}); }
std::string read_frame(unsigned address, unsigned count) {
    return wire::with_crc(wire::frame_header(wire::frame_read, address, count));
}
const std::string leave_frame = wire::with_crc(std::string(1, static_cast<char>(wire::frame_leave)));
std::string plain_read(std::uint8_t low) { return bytes({wire::cmd_read, low}); }

// The exchanges of one session in order, each with the clock the bus ran at for it.
struct ClockStep {
    const char* name;
    std::string request;
    std::uint32_t pc_rate;
    std::size_t answer_length;
    std::uint32_t bus_clock;  // 0: no bus step in it
};

TEST(AvrBoxBusClock, IsThePlainClockForTheCommandsAndTheFastOneOnTheFastLink) {
    const std::vector<ClockStep> steps = {
        {"a plain read", plain_read(0x10), plain, 1, wire::plain_bus_clock},
        {"the enter", enter_fast(), plain, 2, 0},
        {"a block on the fast link", read_frame(0x00, 16), fast, wire::frame_header_length + 16 + wire::crc_length,
         wire::fast_bus_clock},
        {"the leave", leave_frame, fast, 1 + wire::crc_length, 0},
        {"a plain read after the fast session", plain_read(0x20), plain, 1, wire::plain_bus_clock},
        {"a plain write after it", bytes({wire::cmd_write, 0x21, 0x5A}), plain, 1, wire::plain_bus_clock},
    };
    SimulatedBox box;
    for (const ClockStep& step : steps) {
        SCOPED_TRACE(step.name);
        box.exchange(step.request, step.pc_rate, step.answer_length);
        ASSERT_EQ(box.answers().size(), step.answer_length) << "no whole answer";
        if (step.bus_clock != 0) {
            EXPECT_EQ(box.bus_clock(), step.bus_clock);
        }
    }
}

// One exchange and the least time its answer can take: the request's bytes on the line, the
// bus clocks of its transaction, the answer's bytes on the line.
struct LimitCase {
    const char* name;
    bool on_fast_link;
    std::string request;
    std::size_t answer_length;
    Cycle least_cycles;  // from the request handed to the line to the answer's last stop bit
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

// A random read: START, select, word address, repeated START, select, the byte, STOP.
constexpr std::size_t random_read_clocks = 1 + 9 + 9 + 1 + 9 + 9 + 1;
// A block read of n bytes is the same with n bytes where the random read has one.
constexpr std::size_t block_read_clocks(std::size_t n) { return random_read_clocks - 9 + 9 * n; }

const LimitCase limit_cases[] = {
    {"the hardware check: one byte in, one out", false, "N", 1, line_bytes(plain, 2)},
    {"a plain read", false, plain_read(0x10), 1,
     line_bytes(plain, 2) + bus_clocks(wire::plain_bus_clock, random_read_clocks) + line_bytes(plain, 1)},
    // The reply streams, so its header and data leave while the bus runs: the bus, then the
    // CRC's two bytes, bound the end.
    {"a whole block on the fast link", true, read_frame(0x00, 256), wire::frame_header_length + 256 + wire::crc_length,
     line_bytes(fast, wire::frame_header_length + wire::crc_length) +
         bus_clocks(wire::fast_bus_clock, block_read_clocks(256)) + line_bytes(fast, wire::crc_length)},
    {"the leave", true, leave_frame, 1 + wire::crc_length, line_bytes(fast, 1 + wire::crc_length) * 2},
};

class AvrBoxLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(AvrBoxLimits, AnswersNoEarlierThanTheLineAndTheBusAllow) {
    const LimitCase& c = GetParam();
    SimulatedBox box;
    if (c.on_fast_link) {
        box.exchange(enter_fast(), plain, 2);
        ASSERT_EQ(box.answer_bytes(), enter_fast().substr(0, 2));
    }
    const Cycle sent = box.exchange(c.request, c.on_fast_link ? fast : plain, c.answer_length);
    ASSERT_EQ(box.answers().size(), c.answer_length) << "no whole answer";
    EXPECT_GE(box.answers().back().arrived - sent, c.least_cycles);
    // Each byte of the answer is a whole byte time at the line rate after the one before.
    const Cycle byte_time = line_bytes(c.on_fast_link ? fast : plain, 1);
    for (std::size_t i = 1; i < box.answers().size(); ++i) {
        EXPECT_GE(box.answers()[i].arrived - box.answers()[i - 1].arrived, byte_time) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AvrBoxLimits, ::testing::ValuesIn(limit_cases),
                         [](const ::testing::TestParamInfo<LimitCase>& p) { return "case" + std::to_string(p.index); });

#else

TEST(AvrBoxBusClock, NeedsTheSimulatedBox) { GTEST_SKIP() << "no cobaltine-avr-box in this build"; }

#endif

}  // namespace
}  // namespace cobaltine
