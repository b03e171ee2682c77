// Asking the box whether it is there, by the menu's rule and by the command line's: the bytes
// each sends and the answer each takes, from a port that answers each "N" from a script.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "app/link_basics.hpp"
#include "link/box_handshake.hpp"
#include "services/clock.hpp"
#include "services/serial_port.hpp"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {
namespace {

// Bytes waiting before the first ask, then one scripted answer per "N" (none: silence).
class AnsweringPort final : public SerialPort {
public:
    AnsweringPort(Clock& clock, std::string waiting, std::deque<std::string> answers)
        : clock_(clock), input_(std::move(waiting)), answers_(std::move(answers)) {}
    void send(std::string_view bytes) override {
        sent += bytes;
        for (const char c : bytes) {
            if (static_cast<std::uint8_t>(c) != wire::cmd_hardware || answers_.empty()) continue;
            input_ += answers_.front();
            answers_.pop_front();
        }
    }
    std::size_t bytes_waiting() override { return input_.size(); }
    bool wait_for_byte(Instant deadline) override {
        if (!input_.empty()) return true;
        clock_.sleep_until(deadline);
        return false;
    }
    std::string read_bytes(std::size_t n) override {
        std::string taken = input_.substr(0, n);
        input_.erase(0, n);
        return taken;
    }
    void close() override {}
    std::string sent;

private:
    Clock& clock_;
    std::string input_;
    std::deque<std::string> answers_;
};

std::string bytes(std::initializer_list<std::uint8_t> list) { return std::string(list.begin(), list.end()); }

TEST(BoxHandshake, EachRuleSendsItsBytesAndTakesItsAnswer) {
    const DeviceTypeInfo& c24c64 = device_type_info(DeviceType::c24c64);
    const std::uint8_t hello = wire::fast_link_hello;
    const std::uint8_t damaged = hello ^ 0x04;
    const std::string ask = bytes({wire::cmd_hardware});
    const std::string mode = bytes({wire::cmd_type, wire::two_byte_mode});
    struct Case {
        const char* name;
        bool command_line;
        std::uint32_t fast_line_rate;
        std::string waiting;
        std::deque<std::string> answers;
        std::string sent;
        int answer;
    };
    const Case cases[] = {
        {"menu: what waits is dropped, one ask", false, 0, "zz", {bytes({hello})}, ask, hello},
        {"menu: a damaged hello as it comes", false, 1000000, {}, {bytes({damaged}), bytes({hello})}, ask, damaged},
        {"menu: silence", false, 0, {}, {}, ask, no_answer},
        {"command line: the mode first", true, 0, {}, {"N"}, mode + ask, 'N'},
        {"command line: a late byte behind the answer asks again", true, 0, {}, {"Nx", "N"}, mode + ask + ask, 'N'},
        {"command line: a damaged hello is asked again where it may go fast",
         true,
         1000000,
         {},
         {bytes({damaged}), bytes({hello})},
         mode + ask + ask,
         hello},
        {"command line: not where it may not", true, 0, {}, {bytes({damaged}), bytes({hello})}, mode + ask, damaged},
        {"command line: silence", true, 0, {}, {}, mode + ask, no_answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        AnsweringPort port(clock, c.waiting, c.answers);
        const HandshakeRule rule{.command_line_type = c.command_line ? &c24c64 : nullptr,
                                 .fast_line_rate = c.fast_line_rate,
                                 .catch_up = {}};
        EXPECT_EQ(BoxHandshake(port, clock, rule), c.answer);
        EXPECT_EQ(port.sent, c.sent);
    }
}

}  // namespace
}  // namespace cobaltine
