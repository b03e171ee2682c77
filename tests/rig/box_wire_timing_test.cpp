// With timing=wire the built-in box takes the time of the bytes on the line and of the I2C
// transactions behind them: reading a whole 24C256 as the program does lasts as long as the
// exchanged bytes and bus cycles say, in virtual time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "box/core/box_engine.hpp"
#include "box/sim_box.hpp"
#include "services/link_settings.hpp"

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
    SimBox sim("chip=24c256,timing=wire", clock);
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

}  // namespace
}  // namespace cobaltine
