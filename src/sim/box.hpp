#pragma once
// The box as its options build it: the engine with its chip, the log (kept in memory and
// in log=PATH) and the chip's image file. Both front ends, the in-process port and the
// pty server, feed it bytes and pass its answers on at their time.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sim/box_engine.hpp"
#include "sim/box_log.hpp"
#include "sim/box_options.hpp"
#include "sim/chip_image.hpp"
#include "sim/chip_socket.hpp"

namespace cobaltine::sim {

class Box {
public:
    // at: the byte is complete at the PC; rate: the line rate it was sent at.
    using AnswerSink = std::function<void(std::uint8_t byte, Instant at, std::uint32_t rate)>;
    // For a front end that takes no notice of rates.
    using PlainAnswerSink = std::function<void(std::uint8_t byte, Instant at)>;

    // Files that cannot be opened throw a usage Failure naming the option.
    Box(const BoxOptions& options, Instant started, AnswerSink answers);
    Box(const BoxOptions& options, Instant started, PlainAnswerSink answers);

    // sender_rate: the rate the byte was sent at (0: unknown, no mismatch is modelled).
    void receive(std::uint8_t byte, Instant sent, std::uint32_t sender_rate = 0) {
        engine_->receive(byte, sent, sender_rate);
    }
    const BoxOptions& options() const { return options_; }
    const BoxEngine& engine() const { return *engine_; }
    const std::string& log_text() const { return log_.text(); }
    // The cells as stored (a stuck cell shows what was last written to it); empty without a chip.
    std::string chip_contents() const;

private:
    BoxOptions options_;
    BoxLog log_;
    std::optional<ChipImage> image_;
    std::unique_ptr<ChipSocket> socket_;  // socket=PATH: its chip goes into the engine
    std::unique_ptr<BoxEngine> engine_;
};

}  // namespace cobaltine::sim
