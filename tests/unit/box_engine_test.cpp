#include "sim/box_engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_harness.hpp"
#include "support/patterns.hpp"

namespace cobaltine::sim {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

using Harness = testing::EngineHarness;

using testing::bytes;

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
        {"type and select answer nothing", "timing=fast", {{bytes({'T', 0}), ""}, {bytes({'C', 0xA0}), ""}}},
        {"erased cell reads FFh", "timing=fast", {{bytes({'R', 0x10}), bytes({0xFF})}}},
        {"write answers the read-back, read sees it",
         "timing=fast",
         {{bytes({'W', 0x10, 0x55}), bytes({0x55})},
          {bytes({'R', 0x10}), bytes({0x55})},
          {bytes({'R', 0x11}), bytes({0xFF})}}},
        {"1Ah and 00h are ordinary data",
         "timing=fast",
         {{bytes({'W', 0x1A, 0x1A}), bytes({0x1A})},
          {bytes({'W', 0x00, 0x00}), bytes({0x00})},
          {bytes({'R', 0x1A}), bytes({0x1A})}}},
        {"24C16 block 7 through the select byte",
         "timing=fast,chip=24c16",
         {{bytes({'C', 0xAE}), ""},
          {bytes({'W', 0xFF, 0x12}), bytes({0x12})},
          {bytes({'C', 0xA0}), ""},
          {bytes({'R', 0xFF}), bytes({0xFF})},
          {bytes({'C', 0xAE}), ""},
          {bytes({'R', 0xFF}), bytes({0x12})}}},
        {"24C04 does not answer a select with a pin bit set",
         "timing=fast,chip=24c04",
         {{bytes({'C', 0xA4}), ""},
          {bytes({'W', 0x00, 0x00}), bytes({0xFF})},
          {bytes({'C', 0xA0}), ""},
          {bytes({'R', 0x00}), bytes({0xFF})}}},
        {"two-byte mode: low then high, select ignored",
         "timing=fast,chip=24c64",
         {{bytes({'T', 1}), ""},
          {bytes({'W', 0x34, 0x12, 0xAB}), bytes({0xAB})},
          {bytes({'C', 0xA2}), ""},
          {bytes({'R', 0x34, 0x12}), bytes({0xAB})},
          {bytes({'R', 0x12, 0x34}), bytes({0xFF})}}},
        {"empty socket",
         "timing=fast,chip=none",
         {{bytes({'R', 0}), bytes({0xFF})}, {bytes({'W', 0, 0}), bytes({0xFF})}, {"N", "N"}}},
        {"byte that starts no command is ignored",
         "timing=fast",
         {{bytes({0xFF, 'N'}), "N"}, {bytes({0x00, 'X'}), ""}}},
        {"stuck cell",
         "timing=fast,stuck=5:3Ch",
         {{bytes({'R', 5}), bytes({0x3C})}, {bytes({'W', 5, 0}), bytes({0x3C})}}},
        {"flaky cell: two wrong answers, then right",
         "timing=fast,flaky=7:2",
         {{bytes({'W', 7, 0x11}), bytes({0xEE})},
          {bytes({'R', 7}), bytes({0xEE})},
          {bytes({'R', 7}), bytes({0x11})},
          {bytes({'R', 8}), bytes({0xFF})}}},
        {"silent box answers nothing", "timing=fast,silent", {{"F", ""}, {bytes({'W', 1, 0x77}), ""}}},
        {"drop after two commands", "timing=fast,drop=2", {{"N", "N"}, {bytes({'T', 0}), ""}, {"N", ""}, {"F", ""}}},
        {"stray bytes after the next answer only",
         "timing=fast,stray=2",
         {{bytes({'C', 0xA0}), ""}, {"N", bytes({'N', 0xA5, 0xA5})}, {"N", "N"}}},
    };
    for (const Case& c : cases) {
        Harness h(c.options);
        for (const Exchange& e : c.exchanges) EXPECT_EQ(h.send(e.sent), e.answered) << c.name << ": " << e.sent;
    }
}

TEST(BoxEngine, SilentBoxStillCarriesOutWrites) {
    Harness h("timing=fast,silent");
    h.send(bytes({'W', 1, 0x77}));
    EXPECT_EQ(h.engine.chip()->contents()[1], 0x77);
}

TEST(BoxEngine, LogsEveryCommandAndEveryIgnoredByte) {
    Harness h("timing=fast");
    h.send(bytes({'F', 0xFF, 'C', 0xA2, 'R', 0x34, 'W', 0x00, 0x7F}));
    h.send(bytes({'T'}));  // incomplete: no line yet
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
    h.send(bytes({0xFF}), t0 - microseconds(1000));
    h.send(bytes({'R', 0x10}), t0);
    const Instant read_in = t0 - microseconds(1000) + 3 * byte_time;
    // START+select 10, word address 9, START+select 10, data 9, STOP 1: 39 bits.
    EXPECT_EQ(h.answers.back().at, read_in + microseconds(390) + byte_time);

    // Write: 10 + 9 + 9 + 1 bits, 50 polls of 10 bits to outlast the 5 ms write cycle,
    // then the read-back without its first select: 9 + 10 + 9 + 1 bits.
    const Instant t1{std::chrono::milliseconds(200)};
    h.send(bytes({'W', 0x10, 0x42}), t1);
    EXPECT_EQ(h.answers.back().byte, 0x42);
    EXPECT_EQ(h.answers.back().at, t1 + 3 * byte_time + microseconds(290 + 5000 + 290) + byte_time);
}

TEST(BoxEngine, WireTimingWithoutAChipGivesUpAtOnce) {
    Harness h("chip=none");
    h.send(bytes({'W', 0, 0}));
    // START+select not acknowledged, STOP; then the same for the read-back.
    EXPECT_EQ(h.answers.back().at, Instant{3 * wire_byte_time + microseconds(220) + wire_byte_time});
}

}  // namespace
}  // namespace cobaltine::sim
