// The box options ("sim:OPTIONS") on any text: a refusal is a usage Failure naming a
// part of the text; accepted options name only cells of the chip, and a box built from them
// answers "F" with the version (and the fast link's mark with fast).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_check.hpp"
#include "services/failure.hpp"
#include "sim/box_engine.hpp"
#include "sim/box_options.hpp"
#include "wire/fast_link_wire.hpp"

using namespace cobaltine::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BoxOptions options;
    try {
        options = parse_box_options(text);
    } catch (const cobaltine::Failure& refusal) {
        FUZZ_CHECK(refusal.kind() == cobaltine::FailureKind::usage);
        const std::string& message = refusal.text();
        const std::size_t colon = message.find(": ");
        // A NUL in a name cuts the message short (no environment text can hold one).
        FUZZ_CHECK(colon != std::string::npos || text.find('\0') != std::string::npos);
        FUZZ_CHECK(text.find(message.substr(0, colon)) != std::string::npos);
        return 0;
    }
    const std::size_t cells = options.chip ? geometry(*options.chip).size : 0;
    for (const auto& [address, value] : options.stuck) FUZZ_CHECK(address < cells);
    for (const auto& [address, count] : options.flaky) FUZZ_CHECK(address < cells);
    FUZZ_CHECK(options.image.empty() || options.chip);
    std::string answer;
    BoxEngine engine(
        options, {}, cobaltine::Instant{0},
        {[&](std::uint8_t byte, cobaltine::Instant, std::uint32_t) { answer += static_cast<char>(byte); }, {}});
    engine.receive('F', cobaltine::Instant{0});
    const bool answers = !options.silent && (!options.drop || *options.drop > 0);
    const std::string& version = options.version;
    FUZZ_CHECK(answer == (answers && !version.empty() ? version + std::string(options.stray, '\xA5') : std::string()));
    return 0;
}
