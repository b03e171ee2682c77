// When a pass is offered the fast link: the box's answer to "N", the port's fast option and a
// port that takes the rate.
#include "app/fast_link_offer.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "adapters/serial_line/serial_line_adapter.hpp"
#include "app/link_basics.hpp"
#include "app/port_map.hpp"
#include "services/failure.hpp"
#include "services/serial_port.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {
namespace {

// A port that takes only the rates it is given and records every change.
class RatePort final : public SerialPort {
public:
    explicit RatePort(std::set<std::uint32_t> rates) : rates_(std::move(rates)) {}
    void send(std::string_view) override { ++sends; }
    std::size_t bytes_waiting() override { return 0; }
    bool wait_for_byte(Instant) override { return false; }
    std::string read_bytes(std::size_t) override { return {}; }
    bool set_line_rate(std::uint32_t baud) override {
        changes.push_back(baud);
        return rates_.contains(baud);
    }
    void close() override {}
    std::vector<std::uint32_t> changes;
    int sends = 0;

private:
    std::set<std::uint32_t> rates_;
};

TEST(FastLinkOffer, OnlyABoxThatSaysHelloOnAPortThatTakesTheRateIsOffered) {
    struct Case {
        const char* name;
        int hardware_answer;  // to "N"
        std::uint32_t rate;
        std::set<std::uint32_t> port_rates;
        std::uint32_t offered;
        std::vector<std::uint32_t> changes;
    };
    const std::set<std::uint32_t> all{9600, 250000, 500000, 1000000};
    const int hello = wire::fast_link_hello;
    const Case cases[] = {
        {"the hello byte", hello, 1000000, all, 1000000, {1000000, 9600}},
        {"another rate", hello, 250000, all, 250000, {250000, 9600}},
        {"N, as other boxes answer", 'N', 1000000, all, 0, {}},
        {"any other byte", 0xF2, 1000000, all, 0, {}},
        {"no answer", no_answer, 1000000, all, 0, {}},
        {"fast=off", hello, 0, all, 0, {}},
        {"a port that cannot change its rate", hello, 1000000, {}, 0, {1000000, 9600}},
        {"a port that cannot run that fast", hello, 1000000, {9600, 250000}, 0, {1000000, 9600}},
    };
    for (const Case& c : cases) {
        RatePort port(c.port_rates);
        FastLinkOffer offer{.rate = c.rate};
        NoteHardwareAnswer(offer, c.hardware_answer);
        EXPECT_EQ(FastLinkReady(offer, port) ? offer.rate : 0U, c.offered) << c.name;
        EXPECT_EQ(FastLinkReady(offer, port) ? offer.rate : 0U, c.offered) << c.name;  // the port is tried once
        EXPECT_EQ(port.changes, c.changes) << c.name;
        EXPECT_EQ(port.sends, 0) << c.name;  // nothing goes on the line
    }
}

// The box in the socket may change between two commands: each hardware check says afresh.
TEST(FastLinkOffer, EachHardwareCheckSaysWhetherTheBoxSpeaksIt) {
    RatePort port({9600, 1000000});
    FastLinkOffer offer{.rate = 1000000};
    NoteHardwareAnswer(offer, wire::fast_link_hello);
    EXPECT_TRUE(FastLinkReady(offer, port));
    NoteHardwareAnswer(offer, 'N');
    EXPECT_FALSE(FastLinkReady(offer, port));
    NoteHardwareAnswer(offer, wire::fast_link_hello);
    EXPECT_TRUE(FastLinkReady(offer, port));
    offer.fallen_back = true;
    EXPECT_TRUE(FastLinkReady(offer, port));  // a fallback now keeps the frames, at 9600
}

TEST(FastLinkOffer, TheFastPortOptionTakesTheThreeRatesOrOff) {
    EXPECT_EQ(parse_port_options("").fast_line_rate, default_fast_line_rate);
    EXPECT_EQ(parse_port_options("fast=250000").fast_line_rate, 250000U);
    EXPECT_EQ(parse_port_options("assume_lines,fast=500000").fast_line_rate, 500000U);
    EXPECT_EQ(parse_port_options("fast=1000000").fast_line_rate, 1000000U);
    EXPECT_EQ(parse_port_options("fast=off").fast_line_rate, 0U);
    for (const char* bad : {"fast", "fast=", "fast=9600", "fast=115200", "fast=on", "fast=2000000"})
        EXPECT_THROW(parse_port_options(bad), Failure) << bad;
}

TEST(FastLinkOffer, EachPortKeepsItsOwnFastOption) {
    VirtualClock clock;
    const EnvironmentLookup environment = [](const std::string& name) -> std::optional<std::string> {
        return name == "COBALTINE_COM1" ? "/dev/cobaltine-test-none,fast=off" : "sim:timing=fast";
    };
    PortMap ports(environment, clock, [](const std::string&, Clock&) { return std::unique_ptr<TtyOpener>(); });
    EXPECT_EQ(ports.fast_line_rate(1), 0U);
    EXPECT_EQ(ports.fast_line_rate(2), default_fast_line_rate);  // the built-in box
    EXPECT_EQ(ports.fast_line_rate(3), 0U);
}

}  // namespace
}  // namespace cobaltine
