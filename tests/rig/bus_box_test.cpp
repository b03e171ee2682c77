// The open box over a direct adapter's bus (cobaltine-box --i2c), fed bytes on a virtual
// clock with the chip model behind the Linux adapter's code: the hello, the enter and its
// refusal, the frames with their CRC and echo, the refusals, the frame gap, the idle limit,
// the leave and the rates, each answer byte with the rate the box sent it at.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "adapters/registry/adapter_box.hpp"
#include "adapters/registry/adapter_port.hpp"
#include "box/server/bus_box.hpp"
#include "services/clock.hpp"
#include "services/failure.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"
#include "wire/fast_link_frames.hpp"

namespace cobaltine::testing {
namespace {

using wire::with_crc;

constexpr std::uint32_t plain = wire::plain_line_rate;
constexpr std::uint32_t fast = wire::fast_rate_1m;

// One step: a pause, then bytes the program sends at a rate.
struct Step {
    int after_ms;
    std::string bytes;
    std::uint32_t rate;
};

// What came back: the bytes and, for each, the rate it was sent at.
struct Heard {
    std::string bytes;
    std::vector<std::uint32_t> rates;
};

class Bench {
public:
    explicit Bench(const std::string& chip_options, std::string contents = {}) {
        if (!contents.empty()) dir_.write("chip.bin", contents);
        const std::string image = contents.empty() ? "" : ",image=" + dir_.file("chip.bin");
        adapter_.emplace("i2c:model," + chip_options + image, clock_);
        port_.emplace(*adapter_);
        box_.emplace(*port_, [this](std::uint8_t byte, std::uint32_t rate) {
            heard_.bytes += static_cast<char>(byte);
            heard_.rates.push_back(rate);
        });
    }
    Heard run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            clock_.sleep_until(clock_.now() + std::chrono::milliseconds(step.after_ms));
            for (const char byte : step.bytes) box_->receive(static_cast<std::uint8_t>(byte), clock_.now(), step.rate);
        }
        return heard_;
    }
    const box::BusBox& box() const { return *box_; }

private:
    TempDir dir_;
    VirtualClock clock_;
    std::optional<adapters::AdapterBox> adapter_;
    std::optional<adapters::AdapterPort> port_;
    std::optional<box::BusBox> box_;
    Heard heard_;
};

std::string enter(std::uint8_t code, std::uint8_t mode) {
    return {static_cast<char>(wire::cmd_enter_fast), static_cast<char>(code), static_cast<char>(mode)};
}
const std::string enter_1m_one_byte = enter(wire::rate_code_1m, wire::one_byte_mode);
const std::string enter_1m_two_byte = enter(wire::rate_code_1m, wire::two_byte_mode);
const std::string status_frame = with_crc("s");
const std::string leave_frame = with_crc("q");

std::string read_frame(unsigned address, unsigned count) {
    return with_crc(wire::frame_header(wire::frame_read, address, count));
}
std::string write_frame(unsigned address, const std::string& data) {
    return with_crc(wire::frame_header(wire::frame_write, address, static_cast<unsigned>(data.size())) + data);
}
std::string reply(unsigned letter, unsigned address, const std::string& data) {
    return with_crc(wire::frame_header(static_cast<std::uint8_t>(letter), address, static_cast<unsigned>(data.size())) +
                    data);
}
std::string status_reply(std::uint8_t mode, std::uint8_t chip) {
    return with_crc(
        std::string{'s', static_cast<char>(wire::rate_code_1m), static_cast<char>(mode), static_cast<char>(chip)});
}
std::string with_bad_crc(std::string frame) {
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}
const std::string refused(1, static_cast<char>(wire::frame_refused));
const std::string hello(1, static_cast<char>(wire::fast_link_hello));

// A 24C16 whose cell a holds (a * 7 + 3) & FFh, and a 24C256 alike.
const std::string small_chip = byte_pattern(2048, 7, 3);
const std::string large_chip = byte_pattern(32768, 7, 3);

struct Case {
    const char* name;
    const char* chip_options;
    const std::string* contents;
    std::vector<Step> steps;
    std::string answer;
    std::vector<std::uint32_t> rates;  // empty: every byte at the rate of the frames after the enter
    bool fast_at_end;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The rates of an enter answer (at 9600) followed by frames' replies at the fast rate.
std::vector<std::uint32_t> entered(std::size_t fast_bytes) {
    std::vector<std::uint32_t> rates(wire::enter_answer_length, plain);
    rates.insert(rates.end(), fast_bytes, fast);
    return rates;
}

// A 24CM01 whose two 64 KB blocks differ at every offset.
const std::string wide_chip = block_pattern(131072);

const std::string block_5_data = small_chip.substr(0x5A0, 16);
const std::string blocked_chip = block_pattern(2048);
const std::string page_data = byte_pattern(16, 3, 0x40);

const Case cases[] = {
    {"hello_and_plain_commands",
     "chip=24c16",
     &small_chip,
     {{0, "N", plain}, {0, std::string("C\xA4R\x10", 4), plain}},
     hello + small_chip.substr(0x210, 1),
     {plain, plain},
     false},
    {"status_says_the_chip_answers",
     "chip=24c16",
     &small_chip,
     {{0, enter_1m_one_byte, plain}, {2, status_frame, fast}},
     wire::enter_answer(enter_1m_one_byte) + status_reply(wire::one_byte_mode, wire::chip_answers),
     entered(wire::status_reply_length),
     true},
    {"status_of_an_empty_socket",
     "chip=none",
     nullptr,
     {{0, enter_1m_two_byte, plain}, {2, status_frame + read_frame(0x100, 4), fast}},
     wire::enter_answer(enter_1m_two_byte) + status_reply(wire::two_byte_mode, wire::no_chip) +
         reply('r', 0x100, std::string(4, '\xFF')),
     entered(wire::status_reply_length + 10),
     true},
    // One-byte mode: the block of the address goes in the select.
    {"read_in_one_byte_mode",
     "chip=24c16",
     &small_chip,
     {{0, enter_1m_one_byte, plain}, {2, read_frame(0x5A0, 16), fast}},
     wire::enter_answer(enter_1m_one_byte) + reply('r', 0x5A0, block_5_data),
     entered(22),
     true},
    {"read_of_a_whole_block_in_two_byte_mode",
     "chip=24c256",
     &large_chip,
     {{0, enter_1m_two_byte, plain}, {2, read_frame(0x7F00, 256), fast}},
     wire::enter_answer(enter_1m_two_byte) + reply('r', 0x7F00, large_chip.substr(0x7F00, 256)),
     entered(262),
     true},
    {"write_reads_back_and_stays",
     "chip=24c16",
     &small_chip,
     {{0, enter_1m_one_byte, plain}, {2, write_frame(0x330, page_data) + read_frame(0x32F, 18), fast}},
     wire::enter_answer(enter_1m_one_byte) + reply('w', 0x330, page_data) +
         reply('r', 0x32F, small_chip.substr(0x32F, 1) + page_data + small_chip.substr(0x340, 1)),
     entered(22 + 24),
     true},
    {"write_to_an_empty_socket_reads_back_ffh",
     "chip=none",
     nullptr,
     {{0, enter_1m_two_byte, plain}, {2, write_frame(0x40, page_data), fast}},
     wire::enter_answer(enter_1m_two_byte) + reply('w', 0x40, std::string(16, '\xFF')),
     entered(22),
     true},
    // Refused, not carried out: a wrong CRC, a read across its block, writes of 0 and 65 bytes,
    // a write past the cells its select reaches. The status after them still answers.
    {"refusals",
     "chip=24c16",
     &small_chip,
     {{0, enter_1m_one_byte, plain},
      {2,
       with_bad_crc(read_frame(0x10, 4)) + read_frame(0xF0, 17) + with_crc(std::string("w\x00\x10\x00", 4)) +
           write_frame(0x00, std::string(65, 'A')) + write_frame(0xF8, std::string(16, 'A')) + status_frame,
       fast},
      {0, read_frame(0xF8, 8), fast}},
     wire::enter_answer(enter_1m_one_byte) + refused + refused + refused + refused + refused +
         status_reply(wire::one_byte_mode, wire::chip_answers) + reply('r', 0xF8, small_chip.substr(0xF8, 8)),
     entered(5 + wire::status_reply_length + 14),
     true},
    // A byte that starts no frame is dropped; a partial frame is dropped after a gap.
    {"strays_and_a_gap",
     "chip=24c16",
     &small_chip,
     {{0, enter_1m_one_byte, plain},
      {2, std::string("\x00Z", 2) + read_frame(0x20, 2).substr(0, 4), fast},
      {11, read_frame(0x20, 2), fast}},
     wire::enter_answer(enter_1m_one_byte) + reply('r', 0x20, small_chip.substr(0x20, 2)),
     entered(8),
     true},
    // Bytes at the wrong rate are lost both ways round; the leave answers at the fast rate,
    // then the box is plain at 9600 in the enter's mode.
    {"rates_and_the_leave",
     "chip=24c256",
     &large_chip,
     {{0, enter_1m_two_byte, plain},
      {2, status_frame, plain},
      {0, leave_frame, fast},
      {1, "N", fast},
      {0, std::string("R\x34\x12", 3), plain}},
     wire::enter_answer(enter_1m_two_byte) + with_crc("q") + large_chip.substr(0x1234, 1),
     {plain, plain, plain, plain, plain, fast, fast, fast, plain},
     false},
    // After a second without a valid frame the box is plain again.
    {"idle_limit",
     "chip=24c16",
     &small_chip,
     {{0, enter_1m_one_byte, plain}, {2, status_frame, fast}, {1001, "N", plain}},
     wire::enter_answer(enter_1m_one_byte) + status_reply(wire::one_byte_mode, wire::chip_answers) + hello,
     [] {
         std::vector<std::uint32_t> rates = entered(wire::status_reply_length);
         rates.push_back(plain);
         return rates;
     }(),
     false},
    // An enter with an unknown rate code: '?', and what follows within 20 ms is dropped
    // (here a "W" that would write); after the quiet the box takes commands again.
    {"refused_enter_and_the_quiet",
     "chip=24c16",
     &small_chip,
     {{0, enter(4, wire::one_byte_mode) + "W\x05\x99", plain}, {19, "R\x05", plain}, {21, "R\x05", plain}},
     refused + small_chip.substr(5, 1),
     {plain, plain},
     false},
    // "C" in one-byte mode: the block is the select's bits 3:1.
    {"plain_select_gives_the_block",
     "chip=24c16",
     &blocked_chip,
     {{0,
       std::string("C\xA4R\x10"
                   "C\xAER\xFF",
                   8),
       plain}},
     blocked_chip.substr(0x210, 1) + blocked_chip.substr(0x7FF, 1),
     {plain, plain},
     false},
    // The wide mode: its enter is refused, and the plain commands serve it. "C" gives the
    // address bits 17:16, and a high address byte that is a command letter ('C', 43h) is an
    // address byte still.
    {"wide_mode_on_the_plain_commands",
     "chip=24cm01",
     &wide_chip,
     {{0, enter(wire::rate_code_1m, wire::wide_mode), plain},
      {21,
       std::string("T\x03"
                   "C\xA2R\x00\x43W\x01\x43\x5A",
                   11),
       plain},
      {0, std::string("C\xA0R\x01\x43R\x00\x43", 8), plain}},
     refused + wide_chip.substr(0x14300, 1) + "\x5A" + wide_chip.substr(0x4301, 1) + wide_chip.substr(0x4300, 1),
     std::vector<std::uint32_t>(5, plain),
     false},
    // The frames at 9600: rate code 5.
    {"frames_at_9600",
     "chip=24c16",
     &small_chip,
     {{0, enter(wire::rate_code_framed_plain, wire::one_byte_mode), plain}, {2, read_frame(0x7FF, 1), plain}},
     wire::enter_answer(enter(wire::rate_code_framed_plain, wire::one_byte_mode)) +
         reply('r', 0x7FF, small_chip.substr(0x7FF, 1)),
     std::vector<std::uint32_t>(12, plain),
     true},
};

class BusBoxFrames : public ::testing::TestWithParam<Case> {};

TEST_P(BusBoxFrames, AnswerAsTheFastLinkStates) {
    const Case& c = GetParam();
    Bench bench(c.chip_options, c.contents ? *c.contents : std::string());
    const Heard heard = bench.run(c.steps);
    EXPECT_EQ(::testing::PrintToString(heard.bytes), ::testing::PrintToString(c.answer));
    EXPECT_EQ(heard.rates, c.rates);
    EXPECT_EQ(bench.box().fast(), c.fast_at_end);
}

INSTANTIATE_TEST_SUITE_P(Exchanges, BusBoxFrames, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// An adapter that goes away in the middle of the frames fails the serving as a line that
// hung up, and answers nothing for the frame it could not carry out.
TEST(BusBoxAdapter, AnAdapterThatGoesAwayFailsTheFrame) {
    Bench bench("chip=24c16,unplug_after=2", small_chip);
    bench.run({{0, enter_1m_one_byte, plain}, {2, read_frame(0, 16) + read_frame(16, 16), fast}});
    try {
        bench.run({{0, read_frame(32, 16), fast}});
        ADD_FAILURE() << "the frame went through";
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.place()).find("the adapter went away"), std::string::npos) << e.place();
    }
}

}  // namespace
}  // namespace cobaltine::testing
