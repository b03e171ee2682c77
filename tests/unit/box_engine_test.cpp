#include "box/core/box_engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cobaltine::box {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

struct Answer {
    std::uint8_t byte;
    Instant at;
};

// The engine with its answers and log lines collected.
struct Harness {
    explicit Harness(std::string_view options, std::vector<std::uint8_t> contents = {})
        : engine(parse_box_options(options), std::move(contents), Instant{},
                 {[this](std::uint8_t b, Instant at, std::uint32_t) {
                      answers.push_back({b, at});
                  },
                  [this](const std::string& line) { log.push_back(line); }}) {}

    // Sends bytes at time `at` and returns what they were answered with.
    std::string send(std::string_view bytes, Instant at = Instant{}) {
        const std::size_t before = answers.size();
        for (const char c : bytes) engine.receive(static_cast<std::uint8_t>(c), at);
        std::string out;
        for (std::size_t i = before; i < answers.size(); ++i) out += static_cast<char>(answers[i].byte);
        return out;
    }

    std::vector<Answer> answers;
    std::vector<std::string> log;
    BoxEngine engine;
};

std::string b(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values) s += static_cast<char>(v);
    return s;
}

struct Exchange {
    std::string sent;
    std::string answered;
};

struct Case {
    const char* name;
    const char* options;
    std::vector<Exchange> exchanges;
};

TEST(BoxEngine, CommandsAnswerAsTheProtocolSays) {
    const Case cases[] = {
        {"firmware text", "timing=fast", {{"F", "1.0"}}},
        {"own firmware text", "timing=fast,version=V2.7b", {{"F", "V2.7b"}}},
        {"empty firmware text", "timing=fast,version=", {{"F", ""}}},
        {"hardware check", "timing=fast", {{"N", "N"}}},
        {"type and select answer nothing", "timing=fast", {{b({'T', 0}), ""}, {b({'C', 0xA0}), ""}}},
        {"erased cell reads FFh", "timing=fast", {{b({'R', 0x10}), b({0xFF})}}},
        {"write answers the read-back, read sees it",
         "timing=fast",
         {{b({'W', 0x10, 0x55}), b({0x55})}, {b({'R', 0x10}), b({0x55})}, {b({'R', 0x11}), b({0xFF})}}},
        {"1Ah and 00h are ordinary data",
         "timing=fast",
         {{b({'W', 0x1A, 0x1A}), b({0x1A})}, {b({'W', 0x00, 0x00}), b({0x00})}, {b({'R', 0x1A}), b({0x1A})}}},
        {"24C16 block 7 through the select byte",
         "timing=fast,chip=24c16",
         {{b({'C', 0xAE}), ""},
          {b({'W', 0xFF, 0x12}), b({0x12})},
          {b({'C', 0xA0}), ""},
          {b({'R', 0xFF}), b({0xFF})},
          {b({'C', 0xAE}), ""},
          {b({'R', 0xFF}), b({0x12})}}},
        {"24C04 does not answer a select with a pin bit set",
         "timing=fast,chip=24c04",
         {{b({'C', 0xA4}), ""}, {b({'W', 0x00, 0x00}), b({0xFF})}, {b({'C', 0xA0}), ""}, {b({'R', 0x00}), b({0xFF})}}},
        {"two-byte mode: low then high, select ignored",
         "timing=fast,chip=24c64",
         {{b({'T', 1}), ""},
          {b({'W', 0x34, 0x12, 0xAB}), b({0xAB})},
          {b({'C', 0xA2}), ""},
          {b({'R', 0x34, 0x12}), b({0xAB})},
          {b({'R', 0x12, 0x34}), b({0xFF})}}},
        {"empty socket", "timing=fast,chip=none", {{b({'R', 0}), b({0xFF})}, {b({'W', 0, 0}), b({0xFF})}, {"N", "N"}}},
        {"byte that starts no command is ignored", "timing=fast", {{b({0xFF, 'N'}), "N"}, {b({0x00, 'X'}), ""}}},
        {"stuck cell", "timing=fast,stuck=5:3Ch", {{b({'R', 5}), b({0x3C})}, {b({'W', 5, 0}), b({0x3C})}}},
        {"flaky cell: two wrong answers, then right",
         "timing=fast,flaky=7:2",
         {{b({'W', 7, 0x11}), b({0xEE})},
          {b({'R', 7}), b({0xEE})},
          {b({'R', 7}), b({0x11})},
          {b({'R', 8}), b({0xFF})}}},
        {"silent box answers nothing", "timing=fast,silent", {{"F", ""}, {b({'W', 1, 0x77}), ""}}},
        {"drop after two commands", "timing=fast,drop=2", {{"N", "N"}, {b({'T', 0}), ""}, {"N", ""}, {"F", ""}}},
        {"stray bytes after the next answer only",
         "timing=fast,stray=2",
         {{b({'C', 0xA0}), ""}, {"N", b({'N', 0xA5, 0xA5})}, {"N", "N"}}},
    };
    for (const Case& c : cases) {
        Harness h(c.options);
        for (const Exchange& e : c.exchanges) EXPECT_EQ(h.send(e.sent), e.answered) << c.name << ": " << e.sent;
    }
}

TEST(BoxEngine, SilentBoxStillCarriesOutWrites) {
    Harness h("timing=fast,silent");
    h.send(b({'W', 1, 0x77}));
    EXPECT_EQ(h.engine.chip()->contents()[1], 0x77);
}

TEST(BoxEngine, LogsEveryCommandAndEveryIgnoredByte) {
    Harness h("timing=fast");
    h.send(b({'F', 0xFF, 'C', 0xA2, 'R', 0x34, 'W', 0x00, 0x7F}));
    h.send(b({'T'}));  // incomplete: no line yet
    EXPECT_EQ(h.log, (std::vector<std::string>{"0.000000 46 -> 31 2E 30", "0.000000 FF -> -", "0.000000 43 A2 -> -",
                                               "0.000000 52 34 -> FF", "0.000000 57 00 7F -> FF"}));
}

// Wire timing, worked out by hand: a byte is 1041667 ns on the line, an I2C bit 10 us.
TEST(BoxEngine, WireTimingOfQueryReadAndWrite) {
    Harness h("");
    const nanoseconds byte_time = wire_byte_time;

    h.send("F");
    ASSERT_EQ(h.answers.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(h.answers[i].at, Instant{byte_time * static_cast<int>(i + 2)});
    EXPECT_EQ(h.log.back(), "0.001041 46 -> 31 2E 30");

    // Sent at 100 ms, after a byte 1 ms before it that it queues behind on the line.
    const Instant t0{std::chrono::milliseconds(100)};
    h.send(b({0xFF}), t0 - microseconds(1000));
    h.send(b({'R', 0x10}), t0);
    const Instant read_in = t0 - microseconds(1000) + 3 * byte_time;
    // START+select 10, word address 9, START+select 10, data 9, STOP 1: 39 bits.
    EXPECT_EQ(h.answers.back().at, read_in + microseconds(390) + byte_time);

    // Write: 10 + 9 + 9 + 1 bits, 50 polls of 10 bits to outlast the 5 ms write cycle,
    // then the read-back without its first select: 9 + 10 + 9 + 1 bits.
    const Instant t1{std::chrono::milliseconds(200)};
    h.send(b({'W', 0x10, 0x42}), t1);
    EXPECT_EQ(h.answers.back().byte, 0x42);
    EXPECT_EQ(h.answers.back().at, t1 + 3 * byte_time + microseconds(290 + 5000 + 290) + byte_time);
}

TEST(BoxEngine, WireTimingWithoutAChipGivesUpAtOnce) {
    Harness h("chip=none");
    h.send(b({'W', 0, 0}));
    // START+select not acknowledged, STOP; then the same for the read-back.
    EXPECT_EQ(h.answers.back().at, Instant{3 * wire_byte_time + microseconds(220) + wire_byte_time});
}

}  // namespace
}  // namespace cobaltine::box
