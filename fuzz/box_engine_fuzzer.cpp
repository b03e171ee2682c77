// The box engine fed random bytes at random times. Its log is read back as the PC would
// count the commands: every line parses; the lines' bytes are the bytes sent, in order (a
// command still incomplete at the end aside); each command has its length in the mode the
// latest "T" set; "N", "R" and "W" answer one byte, "F" the version, "T", "C" and a byte that
// starts no command nothing; and the answers, in order and in time, are the logged ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "sim/box_engine.hpp"
#include "wire/box_commands.hpp"

namespace {

using namespace cobaltine;
using namespace cobaltine::sim;

struct LogLine {
    Duration at{};
    std::string in, out;
};

// Upper-case hex bytes separated by single spaces.
std::string hex_bytes(const std::string& text) {
    static const std::string digits = "0123456789ABCDEF";
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        FUZZ_CHECK(i + 2 <= text.size() && (i + 2 == text.size() || text[i + 2] == ' '));
        const std::size_t high = digits.find(text[i]), low = digits.find(text[i + 1]);
        FUZZ_CHECK(high != std::string::npos && low != std::string::npos);
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// "SECONDS IN -> OUT", SECONDS with six decimals and OUT "-" for no answer.
LogLine parse(const std::string& line) {
    const std::size_t space = line.find(' '), dot = line.find('.'), arrow = line.find(" -> ");
    FUZZ_CHECK(dot != std::string::npos && dot > 0 && dot + 7 == space);
    FUZZ_CHECK(arrow != std::string::npos && arrow > space);
    for (std::size_t i = 0; i < space; ++i) FUZZ_CHECK(i == dot || (line[i] >= '0' && line[i] <= '9'));
    const std::string out = line.substr(arrow + 4);
    const Duration at = std::chrono::seconds(std::stoll(line.substr(0, dot))) +
                        std::chrono::microseconds(std::stoll(line.substr(dot + 1, 6)));
    return {at, hex_bytes(line.substr(space + 1, arrow - space - 1)), out == "-" ? std::string() : hex_bytes(out)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    BoxOptions options;  // the first byte: the chip (or none) and the timing
    if (data[0] % 11 == 10) options.chip.reset();
    else options.chip = static_cast<ChipType>(data[0] % 11);
    options.timing = (data[0] & 0x80) != 0 ? Timing::fast : Timing::wire;
    std::vector<std::pair<std::uint8_t, Instant>> answers;
    std::vector<std::string> lines;
    BoxEngine engine(options, {}, Instant{0},
                     {[&](std::uint8_t byte, Instant at, std::uint32_t) { answers.emplace_back(byte, at); },
                      [&](const std::string& line) { lines.push_back(line); }});
    std::string sent;
    Instant now{0};
    for (std::size_t i = 1; i + 1 < size; i += 2) {  // a byte, then the pause before it in 20 us steps
        now += std::chrono::microseconds(20) * data[i + 1];
        engine.receive(data[i], now);
        sent += static_cast<char>(data[i]);
    }

    std::string logged;
    std::vector<std::pair<std::uint8_t, Duration>> logged_answers;  // each with its command's time
    bool two_byte = false;
    Duration previous{0};
    for (const std::string& text : lines) {
        const LogLine line = parse(text);
        FUZZ_CHECK(!line.in.empty() && line.at >= previous);  // the log is in time order
        previous = line.at;
        const char command = line.in[0];
        const std::size_t address = two_byte ? 2 : 1;
        const std::size_t length = command == 'T' || command == 'C' ? 2
                                   : command == 'R'                 ? 1 + address
                                   : command == 'W'                 ? 2 + address
                                                                    : 1;
        FUZZ_CHECK(line.in.size() == length);
        if (command == 'R' || command == 'W') FUZZ_CHECK(line.out.size() == 1);
        else FUZZ_CHECK(line.out == (command == 'F' ? options.version : command == 'N' ? "N" : ""));
        const auto mode = static_cast<std::uint8_t>(line.in[1]);
        if (command == 'T' && wire::plain_mode(mode)) two_byte = wire::sends_high_byte(mode);
        for (const char byte : line.out) logged_answers.emplace_back(static_cast<std::uint8_t>(byte), line.at);
        logged += line.in;
    }
    FUZZ_CHECK(sent.compare(0, logged.size(), logged) == 0 && sent.size() - logged.size() < 4);
    FUZZ_CHECK(answers.size() == logged_answers.size());
    for (std::size_t k = 0; k < answers.size(); ++k) {
        FUZZ_CHECK(answers[k].first == logged_answers[k].first && answers[k].second >= logged_answers[k].second);
        FUZZ_CHECK(k == 0 || answers[k].second >= answers[k - 1].second);
    }
    return 0;
}
