#include "avrbox/avr_box.hpp"

#include <vector>

#include "wire/fast_link_wire.hpp"

namespace cobaltine::avrbox {

AvrBox::AvrBox(const sim::BoxOptions& options, const std::string& firmware, AnswerSink answers, LogTime log_time)
    : avr_(firmware), log_(options.log), log_time_(std::move(log_time)), answers_(std::move(answers)) {
    if (options.chip) {
        std::vector<std::uint8_t> contents;
        if (!options.image.empty()) {
            image_.emplace(options.image, sim::geometry(*options.chip).size);
            contents = image_->initial_contents();
        }
        chip_.emplace(*options.chip, std::move(contents), std::nullopt, options.variant);
        for (const auto& [address, value] : options.stuck) chip_->stick(address, value);
        if (image_)
            chip_->on_write([this](std::uint32_t address, std::uint8_t value) { image_->store(address, value); });
    }
    twi_ = std::make_unique<TwiModel>(avr_, chip_ ? &*chip_ : nullptr, options.flaky);
    uart_ = std::make_unique<UartLink>(
        avr_,
        [this](std::uint8_t byte, Cycle arrived) {
            log_.from_box(byte, log_time_(arrived));
            if (answers_) answers_(byte, arrived);
        },
        [this](std::uint8_t byte, Cycle arrived) {
            log_.from_pc(byte, log_time_(arrived), uart_->uart_rate() > 2 * wire::plain_line_rate);
        });
}

void AvrBox::receive(std::uint8_t byte, Cycle sent, std::optional<std::uint32_t> pc_rate) {
    uart_->send(byte, sent, pc_rate);
    settled_ = false;
}

void AvrBox::run_until(Cycle target) {
    avr_.run_until(target);
    if (idle() && !settled_) {
        log_.settle();
        settled_ = true;
    }
}

}  // namespace cobaltine::avrbox
