// The line-noise proxy's plan: how a fault is written, where an aimed fault lands in a
// scripted exchange, what each kind does to its byte, and that a seed decides everything.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "noise/fault_injector.hpp"
#include "noise/fault_plan.hpp"

namespace cobaltine::noise {
namespace {

TEST(NoisePlan, ReadsAFault) {
    const Fault flip = parse_fault("flip,aim=enter,offset=2,mask=0x01");
    EXPECT_EQ(flip.kind, FaultKind::flip);
    EXPECT_EQ(flip.direction, Direction::to_box);
    EXPECT_EQ(flip.aim, Aim::enter);
    EXPECT_EQ(flip.offset, 2);
    EXPECT_EQ(flip.mask, 0x01);

    const Fault insert = parse_fault("insert,aim=hello,nth=2,values=0x00;52h");
    EXPECT_EQ(insert.direction, Direction::to_program);  // the hello comes from the box
    EXPECT_EQ(insert.nth, 2);
    EXPECT_EQ(insert.values, (std::vector<std::uint8_t>{0x00, 0x52}));
    EXPECT_EQ(insert.count, 2);

    const Fault cut = parse_fault("cut,at=100,dir=to_program,ms=forever");
    EXPECT_EQ(cut.at, 100U);
    EXPECT_EQ(cut.ms, -1);

    const Fault noise = parse_fault("drop,p=0.01,rate=9600");
    EXPECT_DOUBLE_EQ(noise.probability, 0.01);
    EXPECT_EQ(noise.rate, 9600U);
}

TEST(NoisePlan, RefusesWhatCannotBeMeant) {
    const std::pair<const char*, const char*> refused[] = {
        {"bend,at=1", "no such kind"},
        {"drop", "exactly one of"},
        {"drop,at=1,p=0.1", "exactly one of"},
        {"drop,aim=hello,dir=to_box", "other way"},
        {"drop,aim=everything", "no such aim"},
        {"flip,at=1,mask=0", "flips nothing"},
        {"delay,at=1,ms=forever", "for ever"},
        {"drop,at=x", "needs a number"},
        {"insert,at=1,values=0x100", "needs a byte"},
        {"drop,at=1,mask=1", "mask= is for flip"},
        {"drop,p=2", "probability"},
        {"drop,at=1,colour=red", "no such key"},
    };
    for (const auto& [text, why] : refused) {
        try {
            parse_fault(text);
            ADD_FAILURE() << text << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << text << ": " << e.what();
        }
    }
}

struct Chunk {
    Direction direction;
    std::vector<std::uint8_t> bytes;
    std::uint32_t rate;
};

// A 24C32 pass: the hello, an enter, one frame at 1 Mbaud, then a fallback to "T", "C",
// an "R", a "W" and another "R".
const std::vector<Chunk> exchange{
    {Direction::to_box, {0x54, 0x01, 0x4E}, 9600},
    {Direction::to_program, {0xF1}, 9600},
    {Direction::to_box, {0x58, 0x03, 0x01}, 9600},
    {Direction::to_program, {0x58, 0x03}, 9600},
    {Direction::to_box, {0x72, 0x00, 0x00, 0x04, 0x12, 0x34}, 1000000},
    {Direction::to_program, {0x72, 0x00, 0x00, 0x04, 1, 2, 3, 4, 0x56, 0x78}, 1000000},
    {Direction::to_box, {0x54, 0x01, 0x43, 0xA0, 0x52, 0x00, 0x00}, 9600},
    {Direction::to_program, {0xAA}, 9600},
    {Direction::to_box, {0x57, 0x01, 0x00, 0x33}, 9600},
    {Direction::to_program, {0x33}, 9600},
    {Direction::to_box, {0x52, 0x01, 0x00}, 9600},
    {Direction::to_program, {0xBB}, 9600},
};

struct Hit {
    Direction direction;
    std::uint64_t index;
    bool operator==(const Hit&) const = default;
};

std::vector<Hit> hits_of(const std::string& fault, std::uint64_t seed = 1, std::vector<std::string>* made = nullptr) {
    FaultInjector injector({parse_fault(fault)}, seed);
    std::vector<Hit> hits;
    std::uint64_t next[2] = {0, 0};
    for (const Chunk& chunk : exchange)
        for (const std::uint8_t byte : chunk.bytes) {
            const Decision d = injector.pass(chunk.direction, byte, chunk.rate);
            const std::uint64_t index = next[static_cast<int>(chunk.direction)]++;
            if (d.made.empty()) continue;
            hits.push_back({chunk.direction, index});
            if (made) made->insert(made->end(), d.made.begin(), d.made.end());
        }
    return hits;
}

TEST(NoisePlan, AnAimedFaultLandsOnItsByte) {
    constexpr Direction box = Direction::to_box, program = Direction::to_program;
    const std::pair<const char*, std::optional<Hit>> table[] = {
        {"drop,aim=hello", Hit{program, 0}},
        {"drop,aim=enter", Hit{box, 3}},
        {"drop,aim=enter,offset=2", Hit{box, 5}},
        {"drop,aim=enter_answer,offset=1", Hit{program, 2}},
        {"drop,aim=fallback", Hit{box, 12}},
        {"drop,aim=fallback,offset=4", Hit{box, 16}},
        {"drop,aim=plain_r,offset=2", Hit{box, 18}},
        {"drop,aim=plain_r,offset=3", Hit{box, 19}},  // what follows it: the "W"
        {"drop,aim=plain_r,offset=7", Hit{box, 23}},  // the next "R", seen from the first
        {"drop,aim=plain_w,offset=3", Hit{box, 22}},
        {"drop,aim=plain_r,nth=2", Hit{box, 23}},
        {"drop,aim=plain_r_answer", Hit{program, 13}},
        {"drop,aim=plain_w_answer", Hit{program, 14}},
        {"drop,aim=plain_r_answer,nth=2", Hit{program, 15}},
        {"drop,aim=plain_r,nth=3", std::nullopt},
        {"drop,at=7", Hit{box, 7}},
        {"drop,at=7,rate=9600", std::nullopt},
        {"drop,at=9,dir=to_program", Hit{program, 9}},
    };
    for (const auto& [fault, expected] : table) {
        const std::vector<Hit> hits = hits_of(fault);
        if (expected) EXPECT_EQ(hits, std::vector<Hit>{*expected}) << fault;
        else EXPECT_TRUE(hits.empty()) << fault;
    }
}

TEST(NoisePlan, TheLogSaysWhatWasMadeWhere) {
    std::vector<std::string> made;
    hits_of("flip,aim=enter,offset=2,mask=0x01", 1, &made);
    EXPECT_EQ(made,
              std::vector<std::string>{"flip dir=to_box index=5 rate=9600 aim=enter nth=1 offset=2 byte=01 now=00"});
}

TEST(NoisePlan, EachKindDoesItsThingToTheByte) {
    struct Effect {
        const char* fault;
        std::vector<std::uint8_t> bytes;
        std::optional<int> delay_ms;
        bool late;
        std::optional<int> cut_ms;
    };
    const Effect table[] = {
        {"flip,at=0,mask=0x81", {0xD4}, {}, false, {}},  {"drop,at=0", {}, {}, false, {}},
        {"duplicate,at=0", {0x55, 0x55}, {}, false, {}}, {"insert,at=0,values=1;2", {0x01, 0x02, 0x55}, {}, false, {}},
        {"delay,at=0,ms=50", {0x55}, 50, false, {}},     {"late,at=0", {0x55}, {}, true, {}},
        {"cut,at=0,ms=300", {}, {}, false, 300},         {"cut,at=0,ms=forever", {}, {}, false, -1},
    };
    for (const Effect& e : table) {
        FaultInjector injector({parse_fault(e.fault)}, 1);
        const Decision d = injector.pass(Direction::to_box, 0x55, 9600);
        EXPECT_EQ(d.bytes, e.bytes) << e.fault;
        EXPECT_EQ(d.delay_ms, e.delay_ms) << e.fault;
        EXPECT_EQ(d.late, e.late) << e.fault;
        EXPECT_EQ(d.cut_ms, e.cut_ms) << e.fault;
        EXPECT_EQ(d.made.size(), 1U) << e.fault;
    }
}

// Every stray value, bit and time, and every byte a probability hits, follows from the seed.
TEST(NoisePlan, TheSameSeedMakesTheSameFaults) {
    const std::vector<std::string> plan{"flip,p=0.02", "insert,p=0.02,dir=to_program", "delay,p=0.01"};
    const auto run = [&plan](std::uint64_t seed) {
        std::vector<Fault> faults;
        for (const std::string& f : plan) faults.push_back(parse_fault(f));
        FaultInjector injector(faults, seed);
        std::vector<std::string> made;
        for (int i = 0; i < 2000; ++i) {
            const Decision d = injector.pass(i % 2 ? Direction::to_box : Direction::to_program,
                                             static_cast<std::uint8_t>(i * 7), 9600);
            made.insert(made.end(), d.made.begin(), d.made.end());
        }
        return made;
    };
    const std::vector<std::string> first = run(42);
    EXPECT_EQ(run(42), first);
    EXPECT_NE(run(43), first);
    // 1000 bytes each way at 2 % and 1 %: some tens of faults, not none and not all.
    EXPECT_GT(first.size(), 20U);
    EXPECT_LT(first.size(), 100U);
}

}  // namespace
}  // namespace cobaltine::noise
