#pragma once
// The chip of a "model" adapter: the chip model built from the built-in box's chip options
// (chip=, image=, stuck=, page=, select=, socket=), its contents kept in image=PATH when given.
// The image is locked while the model lives, as a port is held: a second model on it finds it
// in use.
#include <optional>
#include <string>
#include <string_view>

#include "services/descriptor.hpp"
#include "sim/box_options.hpp"
#include "sim/chip_model.hpp"
#include "sim/chip_socket.hpp"

namespace cobaltine::sim {

class ModelChip {
public:
    explicit ModelChip(std::string_view chip_options);
    ~ModelChip();
    ModelChip(const ModelChip&) = delete;
    ModelChip& operator=(const ModelChip&) = delete;

    ChipModel* chip() { return socket_.chip(); }  // null: an empty socket
    // With socket=PATH, what the file says now; true when the chip changed.
    bool look() { return socket_.look(); }
    // The image's path when another model (another run) holds it.
    const std::optional<std::string>& image_in_use() const { return image_in_use_; }

private:
    void hold_image(const std::string& path);

    ChipSocket socket_;
    Descriptor lock_;  // holds the image locked
    std::optional<std::string> image_in_use_;
};

}  // namespace cobaltine::sim
