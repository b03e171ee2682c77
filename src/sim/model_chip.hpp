#pragma once
// The chip of a "model" adapter: the chip model built from the built-in box's chip options
// (chip=, image=, stuck=, page=, select=), its contents kept in image=PATH when given.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/box_options.hpp"
#include "sim/chip_image.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::adapter {

class ModelChip {
public:
    explicit ModelChip(std::string_view chip_options);
    ModelChip(const ModelChip&) = delete;
    ModelChip& operator=(const ModelChip&) = delete;

    box::ChipModel* chip() { return chip_ ? &*chip_ : nullptr; }  // null: an empty socket

private:
    box::BoxOptions options_;
    std::optional<box::ChipImage> image_;
    std::optional<box::ChipModel> chip_;
};

}  // namespace cobaltine::adapter
