// The built-in box as the program's serial layer sees it: opening, the receive queue, the
// files it keeps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "sim/sim_box.hpp"
#include "support/temp_dir.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {
namespace {

using std::chrono::milliseconds;

LinkSettings link_settings() {
    LinkSettings settings;
    settings.dsr_timeout = milliseconds(100);
    return settings;
}

std::string failure_of(sim::SimBox& sim) {
    try {
        sim.open(link_settings());
    } catch (const Failure& f) {
        return f.text();
    }
    return "opened";
}

TEST(SimBox, OpeningWithoutDsrTimesOutAfterTheOpenTimeOut) {
    VirtualClock clock;
    sim::SimBox sim("lines=off", clock);
    EXPECT_TRUE(sim.hardware().controller_present());
    EXPECT_FALSE(sim.hardware().modem_lines().dsr);
    EXPECT_EQ(failure_of(sim), "Device timeout");
    EXPECT_EQ(clock.now(), Instant{milliseconds(1000)});
}

TEST(SimBox, WithoutControllerThePortIsUnavailable) {
    VirtualClock clock;
    sim::SimBox sim("absent", clock);
    EXPECT_FALSE(sim.hardware().controller_present());
    EXPECT_EQ(failure_of(sim), "Device unavailable");
    EXPECT_EQ(clock.now(), Instant{});
}

TEST(SimBox, ModemLinesShowTheBox) {
    VirtualClock clock;
    sim::SimBox sim("", clock);
    const ModemLines lines = sim.hardware().modem_lines();
    EXPECT_TRUE(lines.cts && lines.dsr);
    EXPECT_FALSE(lines.ri || lines.dcd);
}

TEST(SimBox, AnswersWaitInTheReceiveQueueUntilItOverflows) {
    VirtualClock clock;
    sim::SimBox sim("timing=fast", clock);
    auto port = sim.open(link_settings());
    port->send("NN");
    EXPECT_EQ(port->bytes_waiting(), 2u);
    EXPECT_EQ(port->read_bytes(2), "NN");
    port->send(std::string(513, 'N'));
    EXPECT_EQ(port->bytes_waiting(), 512u);
    try {
        port->read_bytes(1);
        ADD_FAILURE() << "no overflow reported";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), "Communication-buffer overflow");
    }
    EXPECT_EQ(port->read_bytes(512), std::string(512, 'N'));
}

TEST(SimBox, AnswersComeAtTheirVirtualTime) {
    VirtualClock clock;
    sim::SimBox sim("", clock);
    auto port = sim.open(link_settings());
    port->send("N");
    EXPECT_EQ(port->bytes_waiting(), 0u);
    EXPECT_FALSE(port->wait_for_byte(clock.now() + milliseconds(1)));
    EXPECT_EQ(clock.now(), Instant{milliseconds(1)});
    EXPECT_TRUE(port->wait_for_byte(clock.now() + milliseconds(300)));
    EXPECT_EQ(clock.now(), Instant{2 * std::chrono::nanoseconds(1'041'667)});
    // read_bytes waits without limit for what is on its way.
    port->send("F");
    EXPECT_EQ(port->read_bytes(4), "N1.0");
}

// A frame "r 00 00 01" and the reply to it on an erased chip, CRCs included.
using wire::with_crc;

TEST(SimBox, ThePortsLineRateDecidesWhatCrossesTheFastLink) {
    VirtualClock clock;
    sim::SimBox sim("fast", clock);
    auto port = sim.open(link_settings());
    const std::string frame = with_crc(std::string("r\0\0\1", 4));
    const std::string reply = with_crc(std::string("r\0\0\1\xFF", 5));
    const auto reply_within = [&](milliseconds limit) {
        return port->wait_for_byte(clock.now() + limit) ? port->read_bytes(reply.size()) : std::string();
    };
    port->send(std::string("X\3\0", 3));
    EXPECT_EQ(port->read_bytes(wire::enter_answer_length),
              wire::enter_answer(std::string("X\3\0", 3)));  // whole, with its CRC
    EXPECT_FALSE(port->set_line_rate(115200));
    clock.sleep_until(clock.now() + milliseconds(wire::switch_guard_ms));
    port->send(frame);
    EXPECT_EQ(reply_within(milliseconds(100)), "") << "sent at 9600 to a box at 1 Mbaud";

    EXPECT_TRUE(port->set_line_rate(1'000'000));
    const Instant sent = clock.now();
    port->send(frame);
    EXPECT_EQ(reply_within(milliseconds(100)), reply);
    EXPECT_LT(clock.now() - sent, milliseconds(1));

    // set_line_rate waits until the frame is in; the reply then comes at a rate the port
    // no longer listens at.
    const Instant sent_again = clock.now();
    port->send(frame);
    EXPECT_TRUE(port->set_line_rate(9600));
    EXPECT_EQ(clock.now() - sent_again, 6 * std::chrono::microseconds(10));
    EXPECT_EQ(reply_within(milliseconds(100)), "");
}

TEST(SimBox, KeepsTheChipInItsImageFileAndTheLogInItsLogFile) {
    const TempDir dir("cobaltine-simbox");
    const auto image = dir.path() / "chip.bin";
    const auto log = dir.path() / "box.log";
    const std::string options = "timing=fast,chip=24c04,image=" + image.string() + ",log=" + log.string();
    const auto file_text = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    {
        VirtualClock clock;
        sim::SimBox sim(options, clock);
        EXPECT_EQ(file_text(image), std::string(512, '\xFF'));
        auto port = sim.open(link_settings());
        port->send(std::string("C\xA2W\x05\x3C", 5));
        EXPECT_EQ(port->read_bytes(1), "\x3C");
        EXPECT_EQ(file_text(image)[0x105], '\x3C');
        EXPECT_EQ(file_text(log), "0.000000 43 A2 -> -\n0.000000 57 05 3C -> 3C\n");
        EXPECT_EQ(sim.log_text(), file_text(log));
    }
    {
        VirtualClock clock;
        sim::SimBox sim(options, clock);  // the next run finds the chip as it was left
        EXPECT_EQ(sim.chip_contents(), file_text(image));
        EXPECT_EQ(sim.chip_contents()[0x105], '\x3C');
    }
}

}  // namespace
}  // namespace cobaltine
