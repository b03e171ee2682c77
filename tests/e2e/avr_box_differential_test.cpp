// The firmware in simulation against the emulator: the same exchanges sent to the box
// engine (in process) and to cobaltine-avr-box (on a pseudo-terminal) give the same answer
// bytes, the same log lines and the same chip contents afterwards, in plain mode and on the
// fast link (the emulator with its fast option).
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../firmware/firmware_text.h"
#include "sim/box.hpp"
#include "support/box_server.hpp"
#include "support/patterns.hpp"
#include "support/raw_line.hpp"
#include "support/temp_dir.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {
namespace {

using namespace std::chrono_literals;

using testing::bytes;

// The log without its times: what came in and what went out, line by line.
std::string exchanges_of(const std::string& log) {
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line)) out += line.substr(line.find(' ') + 1) + "\n";
    return out;
}

struct Case {
    const char* name;
    const char* options;     // the chip and its faults (and the timing), for both boxes
    std::size_t image_size;  // 0: no image (a fresh chip, or none)
    std::vector<std::string> exchanges;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Fast-link frames, each with its CRC.
using wire::frame_header;
std::string read_frame(unsigned address, unsigned count) { return wire::with_crc(frame_header('r', address, count)); }
std::string write_frame(unsigned address, unsigned count) {
    return wire::with_crc(frame_header('w', address, count) +
                          testing::byte_pattern(count, 3, static_cast<int>(address)));
}
// The same in wide mode: a third address byte, bits 23:16.
std::string wide_read_frame(unsigned address, unsigned count) {
    return wire::with_crc(frame_header('r', address, count, wire::wide_mode));
}
std::string wide_write_frame(unsigned address, unsigned count) {
    return wire::with_crc(frame_header('w', address, count, wire::wide_mode) +
                          testing::byte_pattern(count, 5, static_cast<int>(address >> 8)));
}
const std::string leave_frame = wire::with_crc("q");
std::string enter(std::uint8_t rate_code, std::uint8_t mode) { return bytes({'X', rate_code, mode}); }
const std::string status_frame = wire::with_crc("s");
// No exchange: a pause with the line quiet (nothing may come meanwhile), longer than the one
// after which a box that refused an enter takes commands again.
const std::string quiet;
constexpr auto quiet_time = 50ms;
std::string with_bad_crc(std::string frame) {
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}

const std::vector<std::string> every_command = {"F",
                                                "N",
                                                bytes({'R', 0x00}),
                                                bytes({'R', 0xFF}),
                                                bytes({'W', 0x10, 0x55}),
                                                bytes({'R', 0x10}),
                                                bytes({'W', 0x10, 0x00}),
                                                "x",
                                                bytes({0x00}),
                                                bytes({0xFF}),
                                                bytes({'C', 0xA2}),
                                                bytes({'R', 0x10}),
                                                bytes({'W', 0x11, 0x22}),
                                                bytes({'C', 0xA1}),
                                                bytes({'R', 0x10}),
                                                bytes({'T', 0x02}),
                                                bytes({'R', 0x20}),
                                                bytes({0xFF, 'C', 0xA0}),
                                                bytes({'R', 0x20}),
                                                "N"};

const Case cases[] = {
    {"24C02: every command, ignored bytes, a select with pin bits", "chip=24c02", 256, every_command},
    // The same paced to the wire: the simulated box in real time, the emulator without delays.
    {"24C02 in real time", "chip=24c02,timing=wire", 256, every_command},
    {"24C16: block selects",
     "chip=24c16",
     2048,
     {bytes({'C', 0xA6}), bytes({'W', 0x33, 0x77}), bytes({'R', 0x33}), bytes({'C', 0xA0}), bytes({'R', 0x33}),
      bytes({'C', 0xAE}), bytes({'W', 0xFF, 0x11}), bytes({'R', 0xFF}), bytes({0xFF, 'C', 0xA8}), bytes({'R', 0x00}),
      bytes({'C', 0xB0}), bytes({'R', 0x00}), "N"}},
    {"24C64: two-byte addresses, the mode switched both ways",
     "chip=24c64",
     8192,
     {bytes({'T', 0x01}), bytes({'W', 0x34, 0x12, 0x99}), bytes({'R', 0x34, 0x12}), bytes({'R', 0x34, 0x32}),
      bytes({'C', 0xA2}), bytes({'R', 0xFF, 0x1F}), bytes({'W', 0x00, 0x00, 0x5A}), bytes({'R', 0x00, 0x00}),
      bytes({'T', 0x07}), bytes({'R', 0x01, 0x00}), bytes({'T', 0x00}), bytes({'R', 0x34}), bytes({'T', 0x01}),
      bytes({'R', 0x34, 0x12}), "N"}},
    {"24C16 in two-byte mode: the high byte taken as the word address",
     "chip=24c16",
     2048,
     {bytes({'T', 0x01}), bytes({'R', 0x05, 0x00}), bytes({'W', 0x05, 0x01, 0x44}), bytes({'T', 0x00}),
      bytes({'R', 0x05}), "N"}},
    // Past 32 KB: two address bytes; in wide mode ("T" 03h) "C" gives address bits 17:16 in
    // select bits 2:1, in two-byte mode it is ignored as ever; a select with a pin bit set
    // finds no chip.
    {"24C512: two-byte addresses to FFFFh, its pins compared in wide mode",
     "chip=24c512",
     65536,
     {bytes({'T', 0x01}), bytes({'W', 0xFF, 0xFF, 0x3C}), bytes({'R', 0xFF, 0xFF}), bytes({'C', 0xA2}),
      bytes({'R', 0xFF, 0xFF}), bytes({'T', 0x03}), bytes({'R', 0xFF, 0xFF}), bytes({'W', 0x00, 0x00, 0x11}),
      bytes({0xFF, 'C', 0xA0}), bytes({'R', 0x00, 0x80}), bytes({'W', 0x00, 0x00, 0x11}), "N"}},
    {"24CM01: address bit 16 in the select",
     "chip=24cm01",
     131072,
     {bytes({'T', 0x03}), bytes({'R', 0x34, 0x12}), bytes({'C', 0xA2}), bytes({'R', 0x34, 0x12}),
      bytes({'W', 0xFF, 0xFF, 0x77}), bytes({'R', 0xFF, 0xFF}), bytes({'C', 0xA4}), bytes({'R', 0x34, 0x12}),
      bytes({'T', 0x01}), bytes({'R', 0xFF, 0xFF}), bytes({'T', 0x03}), bytes({'C', 0xA0}), bytes({'R', 0xFF, 0xFF}),
      "N"}},
    {"24CM02: address bits 17:16 in the select, kept across a mode switch",
     "chip=24cm02",
     262144,
     {bytes({'T', 0x03}), bytes({'C', 0xA6}), bytes({'W', 0xFF, 0xFF, 0x42}), bytes({'R', 0xFF, 0xFF}),
      bytes({'C', 0xA4}), bytes({'R', 0x00, 0x10}), bytes({'C', 0xA8}), bytes({'R', 0x00, 0x10}), bytes({'C', 0xA2}),
      bytes({'T', 0x00}), bytes({'R', 0x10}), bytes({'T', 0x03}), bytes({'R', 0x00, 0x10}), bytes({'T', 0x02}),
      bytes({'C', 0xA0}), bytes({'R', 0xFF, 0xFF}), "N"}},
    {"24C64 with WP high: writes answer the old byte",
     "chip=24c64,wp",
     8192,
     {bytes({'T', 0x01}), bytes({'W', 0x10, 0x00, 0x5A}), bytes({'R', 0x10, 0x00}), "N"}},
    {"no chip: FFh for every read and write",
     "chip=none",
     0,
     {"F", "N", bytes({'R', 0x00}), bytes({'W', 0x00, 0x12}), bytes({'C', 0xA4}), bytes({'R', 0x05}),
      bytes({'T', 0x01}), bytes({'R', 0x00, 0x00}), bytes({'W', 0x00, 0x00, 0x12}), "N"}},
    {"24C04 that ignores the select's pin bits",
     "chip=24c04,select=ignored",
     512,
     {bytes({'C', 0xA4}), bytes({'W', 0x21, 0x3C}), bytes({'R', 0x21}), bytes({'C', 0xA2}), bytes({'R', 0x21}),
      bytes({'C', 0xA0}), bytes({'R', 0x21}), "N"}},
    {"24C00: all eight selects answer",
     "chip=24c00",
     16,
     {bytes({'C', 0xAE}), bytes({'W', 0x05, 0x42}), bytes({'R', 0x05}), bytes({'C', 0xA0}), bytes({'R', 0x05}),
      bytes({'R', 0x15}), "N"}},
    {"stuck and flaky cells",
     "chip=24c02,stuck=0x10:0x00,flaky=0x20:2",
     256,
     {bytes({'W', 0x10, 0x55}), bytes({'R', 0x10}), bytes({'R', 0x20}), bytes({'W', 0x20, 0x66}), bytes({'R', 0x20}),
      bytes({'R', 0x20}), "N"}},
    {"fast link on a 24C02: the text, blocks, a page, refused frames, a stray byte, plain after",
     "chip=24c02",
     256,
     {"F", enter(wire::rate_code_1m, 0), read_frame(0x00, 256), write_frame(0x10, 8), read_frame(0x10, 8),
      with_bad_crc(read_frame(0x00, 4)), read_frame(0xF0, 32), wire::with_crc(frame_header('w', 0x00, 0)), "Z",
      read_frame(0xFF, 1), leave_frame, bytes({'R', 0x10}), "N"}},
    {"fast link in real time",
     "chip=24c02,timing=wire",
     256,
     {enter(wire::rate_code_1m, 0), read_frame(0x00, 256), write_frame(0x10, 8), leave_frame, "N"}},
    {"fast link on a 24C16 at 500 kbaud: block selects from the address",
     "chip=24c16",
     2048,
     {enter(wire::rate_code_500k, 0), write_frame(0x5F0, 16), read_frame(0x500, 256), read_frame(0x7FF, 1), leave_frame,
      bytes({'C', 0xAA}), bytes({'R', 0xF0}), "N"}},
    {"fast link on a 24C16: addresses past the chip wrap in the block bits of the select",
     "chip=24c16",
     2048,
     {enter(wire::rate_code_1m, 0), read_frame(0x800, 4), write_frame(0x933, 2), read_frame(0x133, 2),
      read_frame(0xFFF0, 16), leave_frame, "N"}},
    {"fast link on a 24C256 at 250 kbaud: two-byte addresses, the mode kept after",
     "chip=24c256",
     32768,
     {enter(wire::rate_code_250k, 1), read_frame(0x7F00, 256), write_frame(0x1240, 64), read_frame(0x1200, 256),
      leave_frame, bytes({'R', 0x40, 0x12}), "N"}},
    {"fast link on a 24C512: two-byte addresses to FFFFh, a 128-byte page, no more",
     "chip=24c512",
     65536,
     {enter(wire::rate_code_1m, 1), status_frame, read_frame(0xFF00, 256), write_frame(0xFF80, 128),
      read_frame(0xFF80, 128), write_frame(0x0000, 129), read_frame(0x0000, 4), leave_frame, bytes({'R', 0x80, 0xFF}),
      "N"}},
    {"fast link on a 24CM01 in wide mode: address bit 16 in the select, a 256-byte page, wide mode kept after",
     "chip=24cm01",
     131072,
     {enter(wire::rate_code_1m, 3), status_frame, wide_read_frame(0x1FF00, 256), wide_write_frame(0x1FF00, 256),
      wide_read_frame(0x1FF00, 256), wide_read_frame(0x0FF00, 16), wide_write_frame(0x10080, 256),
      wide_write_frame(0x10080, 128), with_bad_crc(wide_read_frame(0x10000, 4)), wide_read_frame(0x10000, 256),
      wide_read_frame(0x20000, 4), leave_frame, bytes({'C', 0xA2}), bytes({'R', 0x00, 0xFF}), "N"}},
    {"fast link on a 24CM02 in wide mode: address bits 17:16 in the select, the bits above them wrap",
     "chip=24cm02",
     262144,
     {enter(wire::rate_code_500k, 3), wide_write_frame(0x3FF00, 256), wide_read_frame(0x3FF00, 256),
      wide_read_frame(0x2FFFF, 1), wide_read_frame(0x13400, 256), wide_write_frame(0x00000, 64),
      wide_read_frame(0x40000, 64), wide_read_frame(0xFF3FF00, 8), leave_frame, bytes({'C', 0xA6}),
      bytes({'R', 0x10, 0xFF}), "N"}},
    {"wide mode in frames at 9600",
     "chip=24cm02",
     262144,
     {enter(wire::rate_code_framed_plain, 3), status_frame, wide_read_frame(0x2AB00, 16), wide_write_frame(0x1AB10, 4),
      wide_read_frame(0x1AB00, 32), leave_frame, "N"}},
    {"fast link on a 24C00",
     "chip=24c00",
     16,
     {enter(wire::rate_code_1m, 0), read_frame(0x00, 16), write_frame(0x05, 1), read_frame(0x00, 16), leave_frame,
      "N"}},
    {"fast link without a chip, and refused enters",
     "chip=none",
     0,
     // (The quiet pauses are new: a box now drops what comes right behind an enter it refused.)
     {enter(0, 0), quiet, enter(wire::rate_code_1m, 2), quiet, enter(wire::rate_code_1m, 0), status_frame,
      read_frame(0x00, 4), write_frame(0x00, 2), leave_frame, "N"}},
    {"the enter confirmed whole and the status frame, then the same frames at 9600",
     "chip=24c02",
     256,
     {enter(wire::rate_code_1m, 0), status_frame, read_frame(0x00, 16), leave_frame,
      enter(wire::rate_code_framed_plain, 1), status_frame, read_frame(0x10, 4), write_frame(0x20, 4), leave_frame,
      bytes({'R', 0x20, 0x00}), "N"}},
    {"a refused enter: what comes right behind it is dropped until the line is quiet",
     "chip=24c02",
     256,
     {enter(0, 0), bytes({'W', 0x03, 0x00}), bytes({'R', 0x03}), quiet, enter(wire::rate_code_1m, 2), quiet,
      bytes({'R', 0x03}), "N"}},
    {"fast link over stuck and flaky cells",
     "chip=24c02,stuck=0x10:0x00,flaky=0x20:2",
     256,
     {enter(wire::rate_code_1m, 0), write_frame(0x10, 4), read_frame(0x20, 1), read_frame(0x20, 1), read_frame(0x20, 1),
      write_frame(0x20, 2), leave_frame, "N"}},
};

class AvrBoxDifferential : public ::testing::TestWithParam<Case> {};

TEST_P(AvrBoxDifferential, FirmwareAnswersAsTheEmulator) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    const Case& c = GetParam();
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The firmware speaks the fast link, so the emulator it is held to does too: its "N" answer
    // is the hello byte.
    std::string emulator_options = std::string("fast,version=") + COBALTINE_FIRMWARE_TEXT;
    emulator_options += std::string(",") + c.options + ",timing=fast";
    std::string avr_options = std::string("timing=fast,log=") + dir.file("avr.log") + "," + c.options;
    if (c.image_size > 0) {
        dir.write("emulator.bin", testing::byte_pattern(c.image_size, 7, 3));
        dir.write("avr.bin", testing::byte_pattern(c.image_size, 7, 3));
        emulator_options += ",image=" + dir.file("emulator.bin");
        avr_options += ",image=" + dir.file("avr.bin");
    }

    std::string emulator_answers;
    sim::Box emulator(sim::parse_box_options(emulator_options), Instant{},
                      [&](std::uint8_t byte, Instant) { emulator_answers += static_cast<char>(byte); });
    testing::BoxServerProcess avr(testing::avr_box(), avr_options);
    testing::RawLine line(avr.slave_path());
    ASSERT_TRUE(line.is_open());

    Instant at{};  // the emulator's time: the quiet pauses only
    for (const std::string& exchange : c.exchanges) {
        SCOPED_TRACE(::testing::PrintToString(exchange));
        if (exchange.empty()) {
            EXPECT_EQ(line.receive(1, quiet_time), "");
            at += quiet_time;
            continue;
        }
        const std::size_t before = emulator_answers.size();
        for (const char byte : exchange) emulator.receive(static_cast<std::uint8_t>(byte), at);
        const std::string expected = emulator_answers.substr(before);
        line.send(exchange);
        // An answer of no bytes shows as a wrong answer to the next exchange; the last is "N".
        EXPECT_EQ(line.receive(expected.size(), 5s), expected);
        // The PC's end follows the box's rate as the program does.
        if (exchange[0] == 'X' && expected.size() == wire::enter_answer_length && expected[0] == 'X') {
            ASSERT_TRUE(line.set_rate(wire::frame_rate_of(static_cast<std::uint8_t>(expected[1]))));
            std::this_thread::sleep_for(std::chrono::milliseconds(wire::switch_guard_ms));
        }
        if (exchange == leave_frame && expected == leave_frame) {
            ASSERT_TRUE(line.set_rate(wire::plain_line_rate));
        }
    }
    EXPECT_EQ(line.receive(1, 50ms), "") << "an unasked byte after the last answer";
    EXPECT_EQ(avr.stop(), 0);

    EXPECT_EQ(exchanges_of(dir.read("avr.log")), exchanges_of(emulator.log_text()));
    if (c.image_size > 0) {
        EXPECT_EQ(dir.read("avr.bin"), dir.read("emulator.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AvrBoxDifferential, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& p) { return "case" + std::to_string(p.index); });

}  // namespace
}  // namespace cobaltine
