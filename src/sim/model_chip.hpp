#pragma once
// The chip of a "model" adapter: the chip model built from the built-in box's chip options
// (chip=, image=, stuck=, page=, select=, socket=), its contents kept in image=PATH when given.
#include <string_view>

#include "sim/box_options.hpp"
#include "sim/chip_model.hpp"
#include "sim/chip_socket.hpp"

namespace cobaltine::adapter {

class ModelChip {
public:
    explicit ModelChip(std::string_view chip_options);
    ModelChip(const ModelChip&) = delete;
    ModelChip& operator=(const ModelChip&) = delete;

    box::ChipModel* chip() { return socket_.chip(); }  // null: an empty socket
    // With socket=PATH, what the file says now; true when the chip changed.
    bool look() { return socket_.look(); }

private:
    box::ChipSocket socket_;
};

}  // namespace cobaltine::adapter
