#include "sim/box.hpp"

namespace cobaltine::sim {

Box::Box(const BoxOptions& options, Instant started, AnswerSink answers) : options_(options), log_(options.log) {
    std::vector<std::uint8_t> contents;
    if (options.chip && !options.image.empty() && options.socket.empty()) {
        image_.emplace(options.image, geometry(*options.chip).size);
        contents = image_->initial_contents();
    }
    BoxEngine::Sinks sinks{std::move(answers), [this](const std::string& line) { log_.add(line); }, {}};
    if (!options.socket.empty())
        sinks.before_command = [this] {
            if (socket_->look()) engine_->replace_chip(socket_->take_chip());
        };
    engine_ = std::make_unique<BoxEngine>(options, std::move(contents), started, std::move(sinks));
    if (!options.socket.empty()) {
        // The socket's write cycle as the engine's own chip would have it.
        socket_ = std::make_unique<ChipSocket>(
            options, options.timing == Timing::wire ? std::nullopt : std::optional<Duration>(Duration::zero()));
        engine_->replace_chip(socket_->take_chip());
        return;
    }
    if (image_ && engine_->chip() != nullptr) {
        engine_->chip()->on_write([this](std::uint32_t address, std::uint8_t value) { image_->store(address, value); });
    }
}

Box::Box(const BoxOptions& options, Instant started, PlainAnswerSink answers)
    : Box(options, started, AnswerSink([answers = std::move(answers)](std::uint8_t byte, Instant at, std::uint32_t) {
              if (answers) answers(byte, at);
          })) {}

std::string Box::chip_contents() const {
    const ChipModel* chip = engine_->chip();
    if (chip == nullptr) return {};
    return std::string(chip->contents().begin(), chip->contents().end());
}

}  // namespace cobaltine::sim
