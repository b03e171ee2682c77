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
#include "avrbox/simavr.hpp"
#include "avrbox/simulated_avr.hpp"
#include "avrbox/twi_model.hpp"
#include "sim/box_options.hpp"
#include "sim/chip_model.hpp"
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
              sim::parse_box_options("chip=24c02"), COBALTINE_FIRMWARE_ELF,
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
    // Sends the bytes and runs the firmware in small steps until it has set another line rate
    // (or a simulated second has passed); returns the cycle it had set it by.
    Cycle send_until_rate_changes(const std::string& request, std::uint32_t pc_rate) {
        answers_.clear();
        const std::uint32_t before = box_.uart_rate();
        const Cycle sent = box_.cycle();
        for (const char c : request) box_.receive(static_cast<std::uint8_t>(c), sent, pc_rate);
        while (box_.uart_rate() == before && box_.cycle() < sent + cpu_frequency) box_.run_until(box_.cycle() + 8);
        return box_.cycle();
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
// The box's answer to an enter: the whole enter and its CRC (it was "X" and the rate code).
std::string entered(const std::string& enter) { return wire::enter_answer(enter); }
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
        {"the enter", enter_fast(), plain, wire::enter_answer_length, 0},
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

// The box answers "X" at 9600 and only then sets the fast rate: the answer's last byte must
// have reached the PC, stop bit and all, before the divisor changes, or it is garbled.
TEST(AvrBoxRateSwitch, TheEnterAnswerIsWholeAtThePlainRateBeforeTheFastRateIsSet) {
    for (const std::uint8_t code : {wire::rate_code_250k, wire::rate_code_500k, wire::rate_code_1m}) {
        SCOPED_TRACE(wire::line_rate_of(code));
        SimulatedBox box;
        box.exchange("N", plain, 1);
        const std::string enter = bytes({wire::cmd_enter_fast, code, wire::one_byte_mode});
        const Cycle switched = box.send_until_rate_changes(enter, plain);
        ASSERT_EQ(box.answer_bytes(), entered(enter)) << "the answer was not out when the rate changed";
        EXPECT_LE(box.answers().back().arrived, switched);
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
    // The box has started, and on the fast link the PC waited out its switch guard, before the
    // exchange that counts.
    box.exchange("N", plain, 1);
    if (c.on_fast_link) {
        box.exchange(enter_fast(), plain, wire::enter_answer_length);
        ASSERT_EQ(box.answer_bytes(), entered(enter_fast()));
        box.exchange(read_frame(0x00, 1), fast, wire::frame_header_length + 1 + wire::crc_length);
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

// What the firmware does once per frame costs the same for a block of one byte and of 256:
// the difference is the bus's time for the 255 more bytes, nine clocks each, at least.
TEST(AvrBoxBusClock, EveryMoreByteOfABlockTakesNineClocksOfTheFastBus) {
    SimulatedBox box;
    box.exchange("N", plain, 1);
    box.exchange(enter_fast(), plain, wire::enter_answer_length);
    ASSERT_EQ(box.answer_bytes(), entered(enter_fast()));
    box.exchange(read_frame(0x00, 1), fast, wire::frame_header_length + 1 + wire::crc_length);
    Cycle took[2];
    const unsigned counts[2] = {1, 256};
    for (int i = 0; i < 2; ++i) {
        const Cycle sent =
            box.exchange(read_frame(0x00, counts[i]), fast, wire::frame_header_length + counts[i] + wire::crc_length);
        ASSERT_EQ(box.answers().size(), wire::frame_header_length + counts[i] + wire::crc_length) << "no whole reply";
        took[i] = box.answers().back().arrived - sent;
    }
    EXPECT_GE(took[1] - took[0], bus_clocks(wire::fast_bus_clock, 9 * 255));
}

// The simulated TWI driven register by register, as the ATmega328P datasheet gives the unit:
// SCL = F_CPU / (16 + 2 TWBR 4^TWPS); START and STOP take a clock, a byte nine (eight bits and
// the acknowledge). The firmware sleeps meanwhile, waiting for the PC.
class BareTwi {
public:
    static constexpr avr_io_addr_t twbr = 0xB8, twsr = 0xB9, twdr = 0xBB, twcr = 0xBC;
    static constexpr std::uint8_t twint = 0x80, twsta = 0x20, twsto = 0x10, twen = 0x04;

    BareTwi() { avr_.run_until(avr_.cycle() + 200'000); }
    void write(avr_io_addr_t address, std::uint8_t value) {
        avr_t* core = avr_.avr();
        auto& io = core->io[AVR_DATA_TO_IO(address)];
        if (io.w.c != nullptr) io.w.c(core, address, value, io.w.param);
        else core->data[address] = value;
    }
    std::uint8_t control() { return avr_.avr()->data[twcr]; }
    // Starts the step and runs until just before it may end, and until after it must.
    // before, after: TWCR then.
    void step(std::uint8_t control_bits, Cycle least, Cycle bit, std::uint8_t& before, std::uint8_t& after) {
        const Cycle begun = avr_.cycle();
        write(twcr, control_bits);
        avr_.run_until(begun + least - 1);
        before = control();
        avr_.run_until(begun + least + 2 * bit);
        after = control();
    }

private:
    avrbox::SimulatedAvr avr_{COBALTINE_FIRMWARE_ELF};
    sim::ChipModel chip_{sim::ChipType::c24c02, {}};
    avrbox::TwiModel twi_{avr_, &chip_, {}};
};

struct BitRate {
    const char* name;
    std::uint8_t twbr;
    std::uint8_t prescaler_bits;  // TWPS: 4^TWPS
};

TEST(AvrBoxTwi, AStartOrStopTakesOneClockAndAByteNineAtTheRateTwbrSets) {
    const BitRate rates[] = {{"plain, 100 kHz", 72, 0}, {"fast, 400 kHz", 12, 0}, {"prescaled by 4", 3, 1}};
    for (const BitRate& rate : rates) {
        SCOPED_TRACE(rate.name);
        BareTwi twi;
        twi.write(BareTwi::twbr, rate.twbr);
        twi.write(BareTwi::twsr, rate.prescaler_bits);
        const Cycle bit = 16 + 2 * Cycle{rate.twbr} * (Cycle{1} << (2 * rate.prescaler_bits));
        std::uint8_t before = 0, after = 0;
        twi.step(BareTwi::twint | BareTwi::twsta | BareTwi::twen, bit, bit, before, after);
        EXPECT_EQ(before & BareTwi::twint, 0) << "START done early";
        EXPECT_NE(after & BareTwi::twint, 0) << "START never done";
        twi.write(BareTwi::twdr, wire::select_base);
        twi.step(BareTwi::twint | BareTwi::twen, 9 * bit, bit, before, after);
        EXPECT_EQ(before & BareTwi::twint, 0) << "select done early";
        EXPECT_NE(after & BareTwi::twint, 0) << "select never done";
        twi.write(BareTwi::twdr, 0x00);
        twi.step(BareTwi::twint | BareTwi::twen, 9 * bit, bit, before, after);
        EXPECT_EQ(before & BareTwi::twint, 0) << "byte done early";
        EXPECT_NE(after & BareTwi::twint, 0) << "byte never done";
        twi.step(BareTwi::twint | BareTwi::twsto | BareTwi::twen, bit, bit, before, after);
        EXPECT_NE(before & BareTwi::twsto, 0) << "STOP done early";
        EXPECT_EQ(after & BareTwi::twsto, 0) << "STOP never done";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AvrBoxLimits, ::testing::ValuesIn(limit_cases),
                         [](const ::testing::TestParamInfo<LimitCase>& p) { return "case" + std::to_string(p.index); });

#else

TEST(AvrBoxBusClock, NeedsTheSimulatedBox) { GTEST_SKIP() << "no cobaltine-avr-box in this build"; }

#endif

}  // namespace
}  // namespace cobaltine
