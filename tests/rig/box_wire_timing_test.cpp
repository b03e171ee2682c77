// With timing=wire the built-in box takes the time of the bytes on the line and of the I2C
// transactions behind them: reading a whole 24C256 as the program does lasts as long as the
// exchanged bytes and bus cycles say, in virtual time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "services/link_settings.hpp"
#include "sim/box_engine.hpp"
#include "sim/sim_box.hpp"
#include "support/patterns.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {
namespace {

// Bytes in the log line's received and answered parts.
std::pair<std::size_t, std::size_t> count_bytes(const std::string& log) {
    std::size_t in = 0, out = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" -> ");
        const std::string received = line.substr(line.find(' ') + 1, arrow - line.find(' ') - 1);
        const std::string answered = line.substr(arrow + 4);
        in += (received.size() + 1) / 3;
        if (answered != "-") out += (answered.size() + 1) / 3;
    }
    return {in, out};
}

TEST(BoxWireTiming, ReadingA24C256TakesTheWireTime) {
    VirtualClock clock;
    sim::SimBox sim("chip=24c256,timing=wire", clock);
    auto port = sim.open(LinkSettings{});
    const Instant start = clock.now();

    port->send(std::string("T\x01", 2));
    constexpr std::size_t size = 32768;
    for (std::size_t address = 0; address < size; ++address) {
        port->send(std::string{'R', static_cast<char>(address & 0xFF), static_cast<char>(address >> 8)});
        ASSERT_TRUE(port->wait_for_byte(clock.now() + std::chrono::milliseconds(300))) << address;
        ASSERT_EQ(port->read_bytes(port->bytes_waiting()), "\xFF");
    }
    const double elapsed = std::chrono::duration<double>(clock.now() - start).count();

    const auto [in, out] = count_bytes(sim.log_text());
    ASSERT_EQ(in, 2 + 3 * size);
    ASSERT_EQ(out, size);
    const double byte_seconds = 10.0 / 9600;
    // A random read: START + select, two address bytes, START + select, the data, STOP.
    const double read_cycle_seconds = (10 + 9 + 9 + 10 + 9 + 1) / 100'000.0;
    const double expected = static_cast<double>(in + out) * byte_seconds + size * read_cycle_seconds;
    EXPECT_NEAR(elapsed, expected, expected * 0.02);
}

using wire::with_crc;

// The fast link at 1 Mbaud, frame after frame as a program that waits for each reply sends
// them: the whole 24C256 read in blocks of 256 and programmed in pages of 64 with their
// read-back, in exactly the line, bus and write-cycle time worked out by hand (a byte 10 us,
// an I2C bit 2.5 us; a reply streams, so the last data byte and the CRC follow the bus).
TEST(BoxWireTiming, A24C256OverTheFastLinkTakesItsLineAndBusTime) {
    VirtualClock clock;
    sim::SimBox sim("chip=24c256,fast", clock);
    auto port = sim.open(LinkSettings{});
    port->send(std::string("X\x03\x01", 3));
    ASSERT_EQ(port->read_bytes(wire::enter_answer_length), wire::enter_answer(std::string("X\x03\x01", 3)));
    ASSERT_TRUE(port->set_line_rate(1'000'000));
    clock.sleep_until(clock.now() + std::chrono::milliseconds(wire::switch_guard_ms));
    const Instant entered = clock.now();
    EXPECT_EQ(entered, Instant{8 * sim::wire_byte_time + std::chrono::milliseconds(2)});  // a 5-byte answer now

    constexpr std::size_t size = 32768;
    const Duration byte{10'000};
    const auto bits = [](int n) { return Duration{n * 2'500}; };
    const std::string page = testing::byte_pattern(64, 7, 3);
    for (std::size_t address = 0; address < size; address += 64) {
        const std::string head{'w', static_cast<char>(address >> 8), static_cast<char>(address & 0xFF), 64};
        port->send(with_crc(head + page));
        ASSERT_EQ(port->read_bytes(4 + 64 + 2), with_crc(head + page)) << address;
    }
    const Instant programmed = clock.now();
    const Duration page_time =
        70 * byte + bits(10 + 18 + 64 * 9 + 1) + std::chrono::milliseconds(5) + bits(18 + 10 + 64 * 9) + 3 * byte;
    EXPECT_EQ(programmed - entered, static_cast<long>(size / 64) * page_time);

    for (std::size_t address = 0; address < size; address += 256) {
        const std::string head{'r', static_cast<char>(address >> 8), 0, 0};
        port->send(with_crc(head));
        std::string block;
        for (int i = 0; i < 4; ++i) block += page;
        ASSERT_EQ(port->read_bytes(4 + 256 + 2), with_crc(head + block)) << address;
    }
    const Duration block_time = 6 * byte + bits(10 + 18 + 10 + 256 * 9) + 3 * byte;
    EXPECT_EQ(clock.now() - programmed, static_cast<long>(size / 256) * block_time);
}

}  // namespace
}  // namespace cobaltine
