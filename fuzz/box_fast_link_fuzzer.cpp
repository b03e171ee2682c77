// The box engine with the fast link, fed steps at random times and rates: raw bytes, read
// and write frames with their right CRC, "X" with any rate and mode (wide mode included),
// under any of the frame faults. Nothing may crash or read out of bounds; answers leave in time order at a rate the
// link has; the log's lines keep their format.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "sim/box_engine.hpp"
#include "wire/fast_link_frames.hpp"
#include "wire/fast_link_wire.hpp"

namespace {

using namespace cobaltine;
using namespace cobaltine::sim;

bool known_rate(std::uint32_t rate) {
    return rate == wire::plain_line_rate || rate == wire::line_rate_of(wire::rate_code_250k) ||
           rate == wire::line_rate_of(wire::rate_code_500k) || rate == wire::line_rate_of(wire::rate_code_1m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    BoxOptions options;  // the first byte: the chip and the timing; the second: the faults
    options.fast = true;
    if (data[0] % 11 == 10) options.chip.reset();
    else options.chip = static_cast<ChipType>(data[0] % 11);
    options.timing = (data[0] & 0x80) != 0 ? Timing::fast : Timing::wire;
    std::set<std::size_t>* faults[] = {&options.flip_request, &options.flip_reply, &options.lose_reply,
                                       &options.stop_reply};
    for (int f = 0; f < 4; ++f) {
        if ((data[1] >> (2 * f) & 3) != 0) faults[f]->insert((data[1] >> (2 * f) & 3));
    }

    struct Answer {
        Instant at;
        std::uint32_t rate;
    };
    std::vector<Answer> answers;
    std::vector<std::string> lines;
    BoxEngine engine(options, {}, Instant{0},
                     {[&](std::uint8_t, Instant at, std::uint32_t rate) {
                          answers.push_back({at, rate});
                      },
                      [&](const std::string& line) { lines.push_back(line); }});
    Instant now{0};
    std::uint32_t rate = wire::plain_line_rate;
    const auto send = [&](const std::string& bytes, std::uint32_t at_rate) {
        for (const char c : bytes) engine.receive(static_cast<std::uint8_t>(c), now, at_rate);
    };
    // Each step: an operation byte and three argument bytes.
    for (std::size_t i = 2; i + 3 < size; i += 4) {
        const std::uint8_t op = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3];
        const int pause = op >> 2;
        now += pause == 63 ? std::chrono::milliseconds(1200) : std::chrono::microseconds(50) * pause;
        switch (op % 4) {
        case 0: send(std::string(1, static_cast<char>(a)), (b & 1) != 0 ? 0 : rate); break;
        case 1:
            send(wire::with_crc(std::string{'r', static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)}),
                 rate);
            break;
        case 2: {
            // Up to a wide mode page; in wide mode the frame's bytes fall one later.
            const auto count = static_cast<std::uint8_t>(c);
            std::string frame{'w', static_cast<char>(a), static_cast<char>(b), static_cast<char>(count)};
            for (unsigned k = 0; k < wire::count_of(count); ++k) frame += static_cast<char>(a + k);
            send(wire::with_crc(frame), rate);
            break;
        }
        default: {
            send(std::string{'X', static_cast<char>(a % 5), static_cast<char>(b % 4)}, wire::plain_line_rate);
            const std::uint32_t asked = wire::line_rate_of(static_cast<std::uint8_t>(a % 5));
            rate = (c & 1) != 0 && asked != 0 ? asked : wire::plain_line_rate;
            now += std::chrono::milliseconds(8);  // the answer has left
            break;
        }
        }
    }

    for (std::size_t k = 0; k < answers.size(); ++k) {
        FUZZ_CHECK(known_rate(answers[k].rate));
        FUZZ_CHECK(k == 0 || answers[k].at >= answers[k - 1].at);
    }
    for (const std::string& line : lines) {
        const std::size_t arrow = line.find(" -> ");
        FUZZ_CHECK(arrow != std::string::npos && line.find('.') == line.find(' ') - 7);
    }
    return 0;
}
