#include "sim/model_chip.hpp"

namespace cobaltine::adapter {

ModelChip::ModelChip(std::string_view chip_options) : options_(box::parse_box_options(chip_options)) {
    if (!options_.chip) return;
    std::vector<std::uint8_t> contents;
    if (!options_.image.empty()) {
        image_.emplace(options_.image, box::geometry(*options_.chip).size);
        contents = image_->initial_contents();
    }
    chip_.emplace(*options_.chip, std::move(contents), std::nullopt, options_.variant);
    for (const auto& [address, value] : options_.stuck) chip_->stick(address, value);
    if (image_) chip_->on_write([this](std::uint32_t address, std::uint8_t value) { image_->store(address, value); });
}

}  // namespace cobaltine::adapter
