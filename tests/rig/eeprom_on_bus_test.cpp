// The 24Cxx work on the chip model behind i2c::Bus, on a virtual clock: whole-chip round
// trips for every type, and what a missing chip, a stuck cell, a long write cycle, a small
// adapter and an SMBus-only adapter do to them.
#include "i2c/eeprom_on_bus.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "sim/chip_model_bus.hpp"
#include "support/chip_types.hpp"

namespace cobaltine::i2c {
namespace {

using sim::ChipModel;
using sim::ChipType;
using std::chrono::milliseconds;

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8) * 13 + 1) & 0xFF);
    return bytes;
}

const char* name_of(ChipType type) { return sim::geometry(type).name.data(); }

struct Bench {
    explicit Bench(ChipType type, Capabilities capabilities = {}, sim::ChipVariant variant = {})
        : chip(type, std::vector<std::uint8_t>(sim::geometry(type).size, 0x00), std::nullopt, variant),
          bus(&chip, clock, capabilities),
          eeprom(bus, EepromGeometry::of(type), clock) {}
    VirtualClock clock;
    ChipModel chip;
    sim::ChipModelBus bus;
    EepromOnBus eeprom;
};

void expect_round_trip(Bench& bench) {
    const std::size_t size = bench.chip.size();
    const auto image = pattern(size);

    const RunResult programmed = bench.eeprom.write(0, image);
    EXPECT_EQ(programmed.outcome, Status::ok);
    EXPECT_EQ(programmed.bytes, image);  // each byte as read back
    EXPECT_EQ(bench.chip.contents(), image);

    const RunResult read = bench.eeprom.read(0, size);
    EXPECT_EQ(read.outcome, Status::ok);
    EXPECT_EQ(read.bytes, image);

    const std::vector<std::uint8_t> blank(size, 0xFF);
    const RunResult erased = bench.eeprom.write(0, blank);
    EXPECT_EQ(erased.outcome, Status::ok);
    EXPECT_EQ(bench.chip.contents(), blank);
    EXPECT_EQ(bench.eeprom.read(0, size).bytes, blank);
}

TEST(EepromOnBus, ProgramsReadsAndErasesEveryType) {
    for (ChipType type : testing::every_chip_type) {
        SCOPED_TRACE(name_of(type));
        Bench bench(type);
        expect_round_trip(bench);
    }
}

TEST(EepromOnBus, WorksWithMakersVariants) {
    const std::pair<ChipType, sim::ChipVariant> cases[] = {
        {ChipType::c24c01, {sim::SelectBits::pins, 16}},
        {ChipType::c24c02, {sim::SelectBits::pins, 16}},
        {ChipType::c24c08, {sim::SelectBits::ignored, std::nullopt}},
    };
    for (const auto& [type, variant] : cases) {
        SCOPED_TRACE(name_of(type));
        Bench bench(type, {}, variant);
        expect_round_trip(bench);
    }
}

TEST(EepromOnBus, RunsAcrossPagesAndBlocksAtAnyStart) {
    Bench bench(ChipType::c24c16);
    const auto data = pattern(300);
    const RunResult written = bench.eeprom.write(0x0F5, data);  // mid-page, across block 0 to 1
    EXPECT_EQ(written.outcome, Status::ok);
    EXPECT_EQ(written.bytes, data);
    EXPECT_EQ(bench.eeprom.read(0x0F5, 300).bytes, data);
    EXPECT_EQ(bench.chip.contents()[0x0F4], 0x00);
    EXPECT_EQ(bench.chip.contents()[0x0F5 + 300], 0x00);
}

// Every write message that carries data (more than its word address), as its data's length.
class WriteRecorder final : public Bus {
public:
    WriteRecorder(Bus& bus, std::size_t address_bytes) : bus_(bus), address_bytes_(address_bytes) {}
    Status transfer(std::span<Message> messages) override {
        for (const Message& m : messages)
            if (m.direction == Message::Direction::write && m.bytes.size() > address_bytes_)
                writes.push_back(m.bytes.size() - address_bytes_);
        return bus_.transfer(messages);
    }
    Capabilities capabilities() const override { return bus_.capabilities(); }
    std::string name() const override { return bus_.name(); }
    std::vector<std::size_t> writes;

private:
    Bus& bus_;
    std::size_t address_bytes_;
};

// A run that starts inside a page goes to the page's end in one write, and not a byte past
// it; one more byte takes a second write in the next page.
TEST(EepromOnBus, AWriteFromInsideAPageToItsEndIsOnePageWrite) {
    struct Case {
        ChipType type;
        std::uint32_t start;
        std::size_t count;
        std::vector<std::size_t> writes;
    };
    const Case cases[] = {
        {ChipType::c24c02, 0x13, 5, {5}},         {ChipType::c24c16, 0x3F9, 7, {7}},
        {ChipType::c24c64, 0x1001, 31, {31}},     {ChipType::c24c256, 0x7FC1, 63, {63}},
        {ChipType::c24c256, 0x0041, 64, {63, 1}}, {ChipType::c24c16, 0x0F1, 16, {15, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.type)) + " at " + std::to_string(c.start));
        Bench bench(c.type);
        const EepromGeometry geometry = EepromGeometry::of(c.type);
        WriteRecorder recorder(bench.bus, static_cast<std::size_t>(geometry.address_bytes));
        EepromOnBus eeprom(recorder, geometry, bench.clock);
        const auto data = pattern(c.count + 1);
        const std::vector<std::uint8_t> run(data.begin() + 1, data.end());
        const RunResult written = eeprom.write(c.start, run);
        EXPECT_EQ(written.outcome, Status::ok);
        EXPECT_EQ(written.bytes, run);
        EXPECT_EQ(recorder.writes, c.writes);
        auto expected = std::vector<std::uint8_t>(bench.chip.size(), 0x00);
        std::copy(run.begin(), run.end(), expected.begin() + c.start);
        EXPECT_EQ(bench.chip.contents(), expected);
    }
}

TEST(EepromOnBus, AMissingChipReadsFFAndSaysSo) {
    VirtualClock clock;
    sim::ChipModelBus bus(nullptr, clock);
    EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c64), clock);

    const RunResult read = eeprom.read(0x100, 40);
    EXPECT_EQ(read.outcome, Status::no_acknowledge);
    EXPECT_EQ(read.bytes, std::vector<std::uint8_t>(40, 0xFF));

    const Instant before = clock.now();
    const std::vector<std::uint8_t> data(32, 0x5A);
    const RunResult written = eeprom.write(0, data);
    EXPECT_EQ(written.outcome, Status::no_acknowledge);
    EXPECT_EQ(written.bytes, std::vector<std::uint8_t>(32, 0xFF));
    // One bounded wait for a chip that might still be busy, not one per poll.
    EXPECT_LE(clock.now() - before, poll_limit + milliseconds(2));
}

TEST(EepromOnBus, AStuckCellReadsBackOtherThanWritten) {
    Bench bench(ChipType::c24c32);
    bench.chip.stick(0x41, 0x00);
    const std::vector<std::uint8_t> data(64, 0xA5);
    const RunResult written = bench.eeprom.write(0x20, data);
    EXPECT_EQ(written.outcome, Status::ok);  // the bus did its part; the bytes tell
    for (std::size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(written.bytes[i], i == 0x21 ? 0x00 : 0xA5) << i;
    }
}

struct CycleCase {
    Duration write_cycle;
    Status outcome;
    Duration at_least;  // virtual time one page write takes, bus time included
    Duration at_most;
};

TEST(EepromOnBus, PollsForTheWriteCycleWithinABound) {
    const CycleCase cases[] = {
        // An 8-byte page costs about 0.9 ms of bus time at 100 kHz to write, 1.3 ms a read-back.
        {milliseconds(5), Status::ok, milliseconds(5), milliseconds(9)},  // done as soon as it answers
        {milliseconds(10), Status::ok, milliseconds(10), milliseconds(14)},
        {milliseconds(100), Status::still_busy, poll_limit, poll_limit + milliseconds(4)},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(std::chrono::duration_cast<milliseconds>(c.write_cycle).count());
        VirtualClock clock;
        ChipModel chip(ChipType::c24c02, {}, c.write_cycle);
        sim::ChipModelBus bus(&chip, clock);
        EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c02), clock);
        const std::vector<std::uint8_t> page(8, 0x3C);
        const Instant before = clock.now();
        const RunResult written = eeprom.write(0x40, page);
        const Duration took = clock.now() - before;
        EXPECT_EQ(written.outcome, c.outcome);
        EXPECT_GE(took, c.at_least);
        EXPECT_LE(took, c.at_most);
        EXPECT_LE(bus.transfers(), 2 + poll_limit / poll_spacing + 2);  // polls are spaced, not spun
    }
}

TEST(EepromOnBus, AWriteToAChipStillBusyWaitsAndTakes) {
    Bench bench(ChipType::c24c02);
    const std::vector<std::uint8_t> first(8, 0x11), second(8, 0x22);
    bench.chip.start(0xA0, bench.clock.now());  // someone else's write, just ended
    bench.chip.write(0x00);
    bench.chip.write(0x99);
    bench.chip.stop(bench.clock.now());
    const RunResult written = bench.eeprom.write(0x08, second);
    EXPECT_EQ(written.outcome, Status::ok);
    EXPECT_EQ(written.bytes, second);
    EXPECT_EQ(bench.chip.contents()[0], 0x99);
}

struct CutCase {
    ChipType type;
    std::size_t max_read;
    std::size_t reads;  // transfers for the whole chip
};

TEST(EepromOnBus, CutsReadsToTheAdapterAndTheAddressing) {
    const CutCase cases[] = {
        {ChipType::c24c256, 4096, 8}, {ChipType::c24c256, 100, 328},  // 32768 / 100, rounded up
        {ChipType::c24c16, 4096, 8},                                  // one per 256-byte block
        {ChipType::c24c00, 4096, 1},  {ChipType::c24c08, 60, 20},     // 5 per block
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.type)) + " by " + std::to_string(c.max_read));
        Capabilities capabilities;
        capabilities.max_read = c.max_read;
        Bench bench(c.type, capabilities);
        const auto image = pattern(bench.chip.size());
        bench.chip = ChipModel(c.type, image);
        const RunResult read = bench.eeprom.read(0, bench.chip.size());
        EXPECT_EQ(read.outcome, Status::ok);
        EXPECT_EQ(read.bytes, image);
        EXPECT_EQ(bench.bus.transfers(), c.reads);
    }
}

TEST(EepromOnBus, UsesSmbusBlockTransfersForOneByteTypes) {
    for (ChipType type : {ChipType::c24c00, ChipType::c24c02, ChipType::c24c04, ChipType::c24c16}) {
        SCOPED_TRACE(name_of(type));
        Bench bench(type, sim::smbus_block_capabilities());  // the bus refuses anything SMBus cannot carry
        expect_round_trip(bench);
    }
    Bench bench(ChipType::c24c02, sim::smbus_block_capabilities());
    bench.eeprom.read(0, 256);
    EXPECT_EQ(bench.bus.transfers(), 8u);  // 32 bytes a block read
}

TEST(EepromOnBus, RefusesTwoByteTypesOnSmbusPlainly) {
    for (ChipType type : {ChipType::c24c32, ChipType::c24c256}) {
        SCOPED_TRACE(name_of(type));
        Bench bench(type, sim::smbus_block_capabilities());
        EXPECT_EQ(bench.eeprom.unsupported_reason(), smbus_two_byte_refusal);
        EXPECT_EQ(bench.eeprom.read(0, 16).outcome, Status::unsupported);
        EXPECT_EQ(bench.eeprom.write(0, std::vector<std::uint8_t>(4, 0)).outcome, Status::unsupported);
        EXPECT_EQ(bench.bus.transfers(), 0u);
    }
    EXPECT_EQ(smbus_two_byte_refusal, "this adapter cannot address a 24C32 or larger (SMBus only)");
}

// A Linux adapter whose reads past a length fail before they start, with the errno its
// driver gives: EOPNOTSUPP from the kernel's quirks (refused), EIO from hid-mcp2221 before
// its fix (bus_error). A fault that no length cures fails every read.
class LengthBoundBus final : public Bus {
public:
    LengthBoundBus(Bus& inner, std::size_t longest, Status answer)
        : inner_(inner), longest_(longest), answer_(answer) {}
    Status transfer(std::span<Message> messages) override {
        for (const Message& m : messages) {
            if (m.direction == Message::Direction::read && m.bytes.size() > longest_) {
                ++refusals;
                return answer_;
            }
        }
        return inner_.transfer(messages);
    }
    Capabilities capabilities() const override { return inner_.capabilities(); }
    std::string name() const override { return "length-bound"; }
    std::size_t refusals = 0;

private:
    Bus& inner_;
    std::size_t longest_;
    Status answer_;
};

struct LengthCase {
    std::size_t longest;
    Status answer;
    std::size_t refusals;  // in a whole run: the length is learned once
};

TEST(EepromOnBus, AReadRefusedForItsLengthGoesOnAtOneThatWorks) {
    const LengthCase cases[] = {
        {100, Status::refused, 2},    // 256, 128 refused; 64 taken
        {7, Status::refused, 6},      // 256 .. 8 refused; 4 taken
        {60, Status::bus_error, 3},   // 256 fails its three tries (an EIO may pass); the safe 32 is taken
        {300, Status::bus_error, 0},  // never reached
        {0, Status::bus_error, 6},    // a fault of the bus: the safe length repeats it, thrice, and the run ends
        {0, Status::refused, 9},      // 256 .. 1 refused: nothing is ever taken
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.longest) + (c.answer == Status::refused ? " refused" : " EIO"));
        VirtualClock clock;
        const auto image = pattern(32768);
        ChipModel chip(ChipType::c24c256, image);
        sim::ChipModelBus inner(&chip, clock);
        LengthBoundBus bus(inner, c.longest, c.answer);
        EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c256), clock);
        const RunResult read = eeprom.read(0, image.size());
        EXPECT_EQ(bus.refusals, c.refusals);
        if (c.longest == 0) {
            EXPECT_EQ(read.outcome, Status::failed);
            continue;
        }
        EXPECT_EQ(read.outcome, Status::ok);
        EXPECT_EQ(read.bytes, image);
        // The same object's writes start at the length learned: their read-backs are not refused.
        const auto data = pattern(4096);
        const RunResult written = eeprom.write(0x1000, std::vector<std::uint8_t>(data.rbegin(), data.rend()));
        EXPECT_EQ(written.outcome, Status::ok);
        EXPECT_EQ(written.bytes, std::vector<std::uint8_t>(data.rbegin(), data.rend()));
        EXPECT_EQ(bus.refusals, c.refusals);
    }
}

// An adapter that does not ask whether a read's first message was taken, as hid-mcp2221
// does not: the word address and the read go as two transfers, and a chip that ends its write
// cycle between them (a USB round trip, 2 ms) answers the read from its own address counter.
class UnseenFirstRefusalBus final : public Bus {
public:
    UnseenFirstRefusalBus(Bus& inner, Clock& clock) : inner_(inner), clock_(clock) {}
    Status transfer(std::span<Message> messages) override {
        if (messages.size() != 2) return inner_.transfer(messages);
        (void)inner_.transfer(messages.first(1));
        clock_.sleep_until(clock_.now() + std::chrono::milliseconds(2));
        return inner_.transfer(messages.subspan(1));
    }
    Capabilities capabilities() const override {
        Capabilities capabilities = inner_.capabilities();
        capabilities.first_message_refusal_seen = false;
        return capabilities;
    }
    std::string name() const override { return "unseen first refusal"; }

private:
    Bus& inner_;
    Clock& clock_;
};

TEST(EepromOnBus, WhereAReadsFirstRefusalGoesUnseenThePollAsksTheChipAlone) {
    VirtualClock clock;
    ChipModel chip(ChipType::c24c256, std::vector<std::uint8_t>(32768, 0xFF));
    sim::ChipModelBus inner(&chip, clock);
    UnseenFirstRefusalBus bus(inner, clock);
    EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c256), clock);
    // Runs that start inside a page leave the counter on another address than the next run's.
    const auto image = pattern(4096);
    const RunResult written = eeprom.write(0x10, image);
    EXPECT_EQ(written.outcome, Status::ok);
    EXPECT_EQ(written.bytes, image);
    EXPECT_EQ(std::vector<std::uint8_t>(chip.contents().begin() + 0x10, chip.contents().begin() + 0x1010), image);
}

// An adapter whose transfers from the from-th (counted from 1) fail, count of them, with one
// status, before anything goes out.
class FlakyBus final : public Bus {
public:
    FlakyBus(Bus& inner, std::size_t from, std::size_t count, Status status)
        : inner_(inner), from_(from), count_(count), status_(status) {}
    Status transfer(std::span<Message> messages) override {
        ++transfers;
        if (transfers >= from_ && transfers - from_ < count_) return status_;
        return inner_.transfer(messages);
    }
    Capabilities capabilities() const override { return inner_.capabilities(); }
    std::string name() const override { return "flaky"; }
    std::size_t transfers = 0;

private:
    Bus& inner_;
    std::size_t from_;
    std::size_t count_;
    Status status_;
};

// A 24C64 holding contents behind a FlakyBus.
struct FlakyBench {
    FlakyBench(const std::vector<std::uint8_t>& contents, std::size_t from, std::size_t count, Status status)
        : chip(ChipType::c24c64, contents),
          inner(&chip, clock),
          bus(inner, from, count, status),
          eeprom(bus, EepromGeometry::of(ChipType::c24c64), clock) {}
    VirtualClock clock;
    ChipModel chip;
    sim::ChipModelBus inner;
    FlakyBus bus;
    EepromOnBus eeprom;
};

// A failure that may pass is tried again, three tries in all, on the clock; one that cannot (a
// gone adapter) or whose reply may still come (a time-out) is not. A read is tried again whole;
// a page write is written again, then polled and read back.
TEST(EepromOnBus, ATransferThatFailedInAWayThatMayPassIsTriedAgain) {
    struct Case {
        Status status;
        bool tried_again;
        std::size_t persisting_tries;  // of the read that meets a fault that persists
        Status persisting_outcome;
    };
    const Case cases[] = {
        {Status::bus_error, true, 6, Status::failed},  // three at 256, three at the safe length
        {Status::failed, true, 3, Status::failed},      {Status::stall, true, 3, Status::failed},
        {Status::short_reply, true, 3, Status::failed}, {Status::timeout, false, 1, Status::failed},
        {Status::gone, false, 1, Status::gone},
    };
    constexpr std::size_t fault_at = 5;  // a 24C64 read is 32 transfers of 256 bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        const auto image = pattern(8192);
        {
            FlakyBench bench(image, fault_at, 1, c.status);
            const RunResult read = bench.eeprom.read(0, image.size());
            EXPECT_EQ(read.outcome, c.tried_again ? Status::ok : outcome_of(c.status));
            if (c.tried_again) {
                EXPECT_EQ(read.bytes, image);
            }
            EXPECT_EQ(bench.eeprom.transfers_retried(), c.tried_again ? 1 : 0);
        }
        {
            FlakyBench bench(image, fault_at, std::numeric_limits<std::size_t>::max(), c.status);
            const Instant started = bench.clock.now();
            EXPECT_EQ(bench.eeprom.read(0, image.size()).outcome, c.persisting_outcome);
            EXPECT_EQ(bench.bus.transfers, fault_at - 1 + c.persisting_tries);
            EXPECT_GE(bench.clock.now() - started, (c.persisting_tries > 1 ? 2 : 0) * transfer_retry_pause);
        }
        {
            // The first transfer is the first page's write; an EIO there may be a chip still
            // busy, which its polling tells, as before any retry.
            FlakyBench bench(std::vector<std::uint8_t>(8192, 0xFF), 1, 1, c.status);
            const std::vector<std::uint8_t> data(image.begin(), image.begin() + 1024);
            const RunResult written = bench.eeprom.write(0, data);
            const bool written_again = c.tried_again || c.status == Status::bus_error;
            EXPECT_EQ(written.outcome, written_again ? Status::ok : outcome_of(c.status));
            if (written_again) {
                EXPECT_EQ(
                    std::vector<std::uint8_t>(bench.chip.contents().begin(), bench.chip.contents().begin() + 1024),
                    data);
            }
            EXPECT_EQ(bench.eeprom.transfers_retried(), c.tried_again && c.status != Status::bus_error ? 1 : 0);
        }
    }
}

TEST(EepromOnBus, StopsWhenTheAdapterGoes) {
    Bench bench(ChipType::c24c64);
    bench.bus.unplug();
    EXPECT_EQ(bench.eeprom.read(0, 8192).outcome, Status::gone);
    EXPECT_EQ(bench.bus.transfers(), 1u);
    EXPECT_EQ(bench.eeprom.write(0, std::vector<std::uint8_t>(256, 1)).outcome, Status::gone);
    EXPECT_EQ(bench.bus.transfers(), 2u);
}

TEST(EepromOnBus, FindsNoChipOnPinsItIsNotWiredTo) {
    Bench bench(ChipType::c24c02);
    EepromGeometry geometry = EepromGeometry::of(ChipType::c24c02);
    geometry.pins = 0x02;
    EepromOnBus elsewhere(bench.bus, geometry, bench.clock);
    EXPECT_EQ(elsewhere.read(0, 4).outcome, Status::no_acknowledge);
    EXPECT_EQ(bench.eeprom.read(0, 4).outcome, Status::ok);
}

}  // namespace
}  // namespace cobaltine::i2c
