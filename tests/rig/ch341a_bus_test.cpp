// The CH341A bus end to end in process: I2C transfers through the stream, the bulk pipes and
// the device model to the chip model, on a virtual clock that USB and the bus move.
#include "adapters/ch341a/ch341a_bus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/clock.hpp"
#include "sim/ch341a_device_model.hpp"
#include "sim/ch341a_fake_usb.hpp"
#include "sim/chip_model.hpp"
#include "support/chip_types.hpp"
#include "support/patterns.hpp"

namespace cobaltine::ch341a {
namespace {

using sim::ChipType;
using Bytes = std::vector<std::uint8_t>;
using i2c::Message;
using i2c::Status;
using std::chrono::milliseconds;

Bytes pattern(std::size_t length, int step, int start) {
    const auto text = testing::byte_pattern(length, step, start);
    return Bytes(text.begin(), text.end());
}

// A chip in the socket (or none), the device and the bus over the fake pipes.
struct Rig {
    explicit Rig(std::optional<ChipType> type, sim::FakeUsbFaults faults = {}, BusSpeed speed = default_speed,
                 Bytes contents = {})
        : chip(type ? std::optional<sim::ChipModel>(std::in_place, *type, std::move(contents)) : std::nullopt),
          device(chip ? &*chip : nullptr) {
        auto fake = std::make_unique<sim::Ch341aFakeUsb>(device, clock, faults);
        usb = fake.get();
        bus = std::make_unique<Ch341aBus>(std::move(fake), Ch341aIdentity{"1-1.4", 0x0304}, speed);
    }

    // The select address and the word address of a cell, as the 24Cxx wants them: the bits
    // above the word address are the select's block bits.
    std::uint8_t address_of(std::uint32_t cell) const {
        const auto& g = sim::geometry(chip->type());
        const std::uint32_t block = (cell >> (8 * g.address_bytes)) & ((1u << g.block_bits) - 1);
        return static_cast<std::uint8_t>(0x50 | block);
    }
    Bytes word_address(std::uint32_t cell) const {
        if (sim::geometry(chip->type()).address_bytes == 2)
            return {static_cast<std::uint8_t>(cell >> 8), static_cast<std::uint8_t>(cell)};
        return {static_cast<std::uint8_t>(cell)};
    }

    Status read(std::uint32_t cell, std::size_t count, Bytes& out) {
        std::vector<Message> messages{{address_of(cell), Message::Direction::write, word_address(cell)},
                                      {address_of(cell), Message::Direction::read, Bytes(count)}};
        const auto status = bus->transfer(messages);
        out = messages[1].bytes;
        return status;
    }
    Status write(std::uint32_t cell, const Bytes& data) {
        auto bytes = word_address(cell);
        bytes.insert(bytes.end(), data.begin(), data.end());
        std::vector<Message> messages{{address_of(cell), Message::Direction::write, bytes}};
        return bus->transfer(messages);
    }
    // Selects until the chip answers, for at most 20 ms.
    Status poll() {
        const Instant deadline = clock.now() + milliseconds(20);
        while (true) {
            std::vector<Message> select{{0x50, Message::Direction::write, {}}};
            const auto status = bus->transfer(select);
            if (status != Status::no_acknowledge || clock.now() >= deadline) return status;
        }
    }

    // The whole chip, in runs as long as the bus allows.
    Status read_all(Bytes& out) {
        out.clear();
        const std::size_t run = bus->capabilities().max_read;
        for (std::size_t cell = 0; cell < chip->size(); cell += run) {
            Bytes part;
            if (const auto status = read(static_cast<std::uint32_t>(cell), std::min(run, chip->size() - cell), part);
                status != Status::ok) {
                return status;
            }
            out.insert(out.end(), part.begin(), part.end());
        }
        return Status::ok;
    }
    // The whole chip, page by page, each page's write cycle awaited.
    Status program_all(const Bytes& image) {
        const std::size_t page = chip->page();
        for (std::size_t cell = 0; cell < image.size(); cell += page) {
            const Bytes data(image.begin() + static_cast<std::ptrdiff_t>(cell),
                             image.begin() + static_cast<std::ptrdiff_t>(cell + page));
            if (const auto status = write(static_cast<std::uint32_t>(cell), data); status != Status::ok) return status;
            if (const auto status = poll(); status != Status::ok) return status;
        }
        return Status::ok;
    }

    VirtualClock clock;
    std::optional<sim::ChipModel> chip;
    sim::Ch341aDeviceModel device;
    sim::Ch341aFakeUsb* usb = nullptr;
    std::unique_ptr<Ch341aBus> bus;
};

TEST(Ch341aBus, EveryTypeProgramsAndReadsBackAsTheChipHolds) {
    for (const auto type : testing::every_chip_type) {
        SCOPED_TRACE(std::string(sim::geometry(type).name));
        Rig rig(type);
        const auto image = pattern(rig.chip->size(), 7, 3);
        ASSERT_EQ(rig.program_all(image), Status::ok);
        EXPECT_EQ(rig.chip->contents(), image);
        Bytes read_back;
        ASSERT_EQ(rig.read_all(read_back), Status::ok);
        EXPECT_EQ(read_back, image);
    }
}

TEST(Ch341aBus, ReadsStartAnywhereAndWritesLandInTheirPage) {
    Rig rig(ChipType::c24c16, {}, default_speed, pattern(2048, 1, 0));
    Bytes out;
    ASSERT_EQ(rig.read(0x2FE, 4, out), Status::ok);  // across the end of block 2
    EXPECT_EQ(out, (Bytes{0xFE, 0xFF, 0x00, 0x01}));
    ASSERT_EQ(rig.write(0x7F8, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA}), Status::ok);
    ASSERT_EQ(rig.poll(), Status::ok);
    ASSERT_EQ(rig.read(0x7F0, 16, out), Status::ok);  // the last two bytes wrapped to the page's start
    EXPECT_EQ(out,
              (Bytes{0xA9, 0xAA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}));
}

TEST(Ch341aBus, AChipThatDoesNotAnswerIsNoAcknowledge) {
    {
        SCOPED_TRACE("empty socket: the transfer ends at the first reply");
        Rig rig(std::nullopt);
        Bytes out;
        std::vector<Message> messages{{0x50, Message::Direction::write, {0x00, 0x00}},
                                      {0x50, Message::Direction::read, Bytes(max_read_run)}};
        EXPECT_EQ(rig.bus->transfer(messages), Status::no_acknowledge);
        // The clock, the first packet and its reply, then a STOP alone.
        ASSERT_EQ(rig.usb->packets_out(), 3u);
        EXPECT_EQ(rig.usb->packets().back(), (Bytes{0xAA, 0x75, 0x00}));
        EXPECT_EQ(rig.usb->transfers(), 4u);
    }
    {
        SCOPED_TRACE("busy in its write cycle, then polled until it answers");
        Rig rig(ChipType::c24c256);
        ASSERT_EQ(rig.write(0x1234, pattern(64, 1, 0x40)), Status::ok);
        const Instant written = rig.clock.now();
        Bytes out;
        EXPECT_EQ(rig.read(0x1234, 1, out), Status::no_acknowledge);
        EXPECT_EQ(rig.poll(), Status::ok);
        EXPECT_GE(rig.clock.now() - written, sim::geometry(ChipType::c24c256).write_cycle);
        EXPECT_LT(rig.clock.now() - written, milliseconds(10));
        ASSERT_EQ(rig.read(0x1234, 1, out), Status::ok);
        EXPECT_EQ(out, Bytes{0x40});  // the first byte written
    }
    {
        SCOPED_TRACE("a chip address no chip has");
        Rig rig(ChipType::c24c02);
        std::vector<Message> select{{0x51, Message::Direction::write, {}}};
        EXPECT_EQ(rig.bus->transfer(select), Status::no_acknowledge);
    }
}

TEST(Ch341aBus, USBFaultsFailTheTransferAndTheNextOneWorks) {
    struct Case {
        const char* name;
        sim::FakeUsbFaults faults;
        const char* problem;
    };
    // Transfer 1 sets the clock; a 1024-byte read is then 33 packets, 66 transfers.
    const Case cases[] = {
        {"a short reply", {.short_reply_at = 11}, "short"},
        {"a stall on the way out", {.stall_at = 20}, "stalled"},
        {"a stall on the way in", {.stall_at = 21}, "stalled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = pattern(32768, 5, 1);
        Rig rig(ChipType::c24c256, c.faults, default_speed, image);
        Bytes out;
        EXPECT_EQ(rig.read(0, max_read_run, out), Status::failed);
        EXPECT_NE(rig.bus->problem().find(c.problem), std::string::npos) << rig.bus->problem();
        ASSERT_EQ(rig.read(0, max_read_run, out), Status::ok);
        EXPECT_TRUE(rig.bus->problem().empty());
        EXPECT_EQ(out, Bytes(image.begin(), image.begin() + max_read_run));
    }
}

TEST(Ch341aBus, UnpluggedMidTransferIsGoneForGood) {
    {
        SCOPED_TRACE("in a read");
        Rig rig(ChipType::c24c256, {.gone_after = 30});
        Bytes out;
        EXPECT_EQ(rig.read(0, max_read_run, out), Status::gone);
        const auto transfers = rig.usb->transfers();
        EXPECT_EQ(rig.read(0, 1, out), Status::gone);
        EXPECT_EQ(rig.usb->transfers(), transfers);  // USB is not asked again
    }
    {
        SCOPED_TRACE("in a page write, before its STOP: the page is not written");
        Rig rig(ChipType::c24c256, {.gone_after = 3});
        EXPECT_EQ(rig.write(0x100, pattern(64, 1, 0)), Status::gone);
        EXPECT_EQ(rig.chip->contents(), Bytes(32768, 0xFF));
    }
}

TEST(Ch341aBus, TheClockIsSetOnceAtTheSpeedAskedFor) {
    for (const auto speed : {BusSpeed::khz20, BusSpeed::khz100, BusSpeed::khz400, BusSpeed::khz750}) {
        SCOPED_TRACE(khz(speed));
        Rig rig(ChipType::c24c02, {}, speed);
        Bytes out;
        ASSERT_EQ(rig.read(0, 8, out), Status::ok);
        ASSERT_EQ(rig.read(8, 8, out), Status::ok);
        EXPECT_EQ(rig.device.speed(), speed);
        const auto& packets = rig.usb->packets();
        EXPECT_EQ(std::count(packets.begin(), packets.end(), encode_speed(speed).bytes), 1);
        EXPECT_EQ(packets.front(), encode_speed(speed).bytes);
    }
}

// A part rated for 400 kHz on a 750 kHz bus: now and then a bit of what it sends flips
// (every other reply that carries data here), and the bus carries no check to tell.
class FlippingAboveRating final : public UsbBulk {
public:
    FlippingAboveRating(sim::Ch341aDeviceModel& device, Clock& clock) : device_(device), fake_(device, clock) {}
    UsbResult bulk_out(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) override {
        return fake_.bulk_out(bytes, timeout);
    }
    UsbResult bulk_in(std::span<std::uint8_t> bytes, std::chrono::milliseconds timeout) override {
        const UsbResult result = fake_.bulk_in(bytes, timeout);
        if (result.status == i2c::Status::ok && result.length > 1 && device_.speed() == BusSpeed::khz750 &&
            ++replies_ % 3 == 0)
            bytes[result.length - 1] ^= 0x10;
        return result;
    }

private:
    sim::Ch341aDeviceModel& device_;
    sim::Ch341aFakeUsb fake_;
    int replies_ = 0;
};

TEST(Ch341aBus, AboveFourHundredKilohertzEachReadIsMadeTwiceAndADifferenceGoesOnAtOneHundred) {
    struct Case {
        BusSpeed speed;
        bool flips;
        bool slowed;
        BusSpeed after;
    };
    const Case cases[] = {
        {BusSpeed::khz750, true, true, BusSpeed::khz100},
        {BusSpeed::khz750, false, false, BusSpeed::khz750},
        {BusSpeed::khz400, true, false, BusSpeed::khz400},  // never flips at its rating
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(khz(c.speed));
        SCOPED_TRACE(c.flips);
        VirtualClock clock;
        const Bytes image = pattern(256, 7, 3);
        sim::ChipModel chip(ChipType::c24c02, image);
        sim::Ch341aDeviceModel device(&chip);
        std::unique_ptr<UsbBulk> usb;
        if (c.flips) {
            usb = std::make_unique<FlippingAboveRating>(device, clock);
        } else {
            usb = std::make_unique<sim::Ch341aFakeUsb>(device, clock);
        }
        Ch341aBus bus(std::move(usb), Ch341aIdentity{"1-1.4", 0x0304}, c.speed);
        for (const int at : {0x00, 0x40, 0x80}) {
            std::vector<Message> messages{{0x50, Message::Direction::write, {static_cast<std::uint8_t>(at)}},
                                          {0x50, Message::Direction::read, Bytes(48)}};
            ASSERT_EQ(bus.transfer(messages), Status::ok);
            EXPECT_EQ(messages[1].bytes, Bytes(image.begin() + at, image.begin() + at + 48));
        }
        EXPECT_EQ(bus.slowed_down(), c.slowed);
        EXPECT_EQ(device.speed(), c.after);
    }
}

TEST(Ch341aBus, NamesItselfByPlaceAndRelease) {
    Rig rig(ChipType::c24c02);
    EXPECT_EQ(rig.bus->name(), "CH341A 3.04 (USB 1-1.4)");
    EXPECT_TRUE(rig.bus->capabilities().combined);
    EXPECT_GE(rig.bus->capabilities().max_read, 256u);  // reads are not cut to a packet
}

// Not a check: the USB transfers that a whole 24C256 costs, printed for the record.
TEST(Ch341aBus, TransfersForA24C256) {
    Rig rig(ChipType::c24c256);
    const auto image = pattern(32768, 3, 9);
    const Instant start = rig.clock.now();
    ASSERT_EQ(rig.program_all(image), Status::ok);
    const auto program_transfers = rig.usb->transfers();
    const auto program_time = rig.clock.now() - start;
    Bytes read_back;
    ASSERT_EQ(rig.read_all(read_back), Status::ok);
    EXPECT_EQ(read_back, image);
    const auto read_transfers = rig.usb->transfers() - program_transfers;
    const auto read_time = rig.clock.now() - start - program_time;
    std::cout << "24C256 at 400 kHz through the fake: program " << program_transfers << " USB transfers ("
              << std::chrono::duration_cast<milliseconds>(program_time).count() << " ms virtual), read "
              << read_transfers << " USB transfers (" << std::chrono::duration_cast<milliseconds>(read_time).count()
              << " ms virtual)\n";
    RecordProperty("program_transfers", static_cast<int>(program_transfers));
    RecordProperty("read_transfers", static_cast<int>(read_transfers));
}

}  // namespace
}  // namespace cobaltine::ch341a
