#pragma once
// The box engine on its own, with every answer byte (its time and line rate) and every log
// line collected: the unit tests' view of the emulator.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/box_engine.hpp"
#include "sim/box_options.hpp"

namespace cobaltine::testing {

class EngineHarness {
public:
    struct Answer {
        std::uint8_t byte;
        Instant at;
        std::uint32_t rate;  // 0 from a box without fast
    };

    explicit EngineHarness(std::string_view options, std::vector<std::uint8_t> contents = {})
        : engine(sim::parse_box_options(options), std::move(contents), Instant{},
                 {[this](std::uint8_t byte, Instant at, std::uint32_t rate) {
                      answers.push_back({byte, at, rate});
                  },
                  [this](const std::string& line) { log.push_back(line); }}) {}

    // Sends bytes handed to the line at `at` (at the sender's rate; 0: not modelled) and
    // returns what they were answered with.
    std::string send(std::string_view bytes, Instant at = Instant{}, std::uint32_t rate = 0) {
        const std::size_t before = answers.size();
        for (const char c : bytes) engine.receive(static_cast<std::uint8_t>(c), at, rate);
        std::string out;
        for (std::size_t i = before; i < answers.size(); ++i) out += static_cast<char>(answers[i].byte);
        return out;
    }

    std::vector<Answer> answers;
    std::vector<std::string> log;
    sim::BoxEngine engine;
};

}  // namespace cobaltine::testing
