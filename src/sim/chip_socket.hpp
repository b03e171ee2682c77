#pragma once
// A socket a script puts chips in and takes them out of (socket=PATH): the file holds
// "empty" or a chip type, and is read again before each command. The chip put in is built
// from the box's chip options, its contents from image=PATH as that file holds them then.
#include <optional>

#include "sim/box_options.hpp"
#include "sim/chip_image.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::sim {

class ChipSocket {
public:
    // write_cycle: as ChipModel takes it.
    ChipSocket(const BoxOptions& options, std::optional<Duration> write_cycle);
    ChipSocket(const ChipSocket&) = delete;
    ChipSocket& operator=(const ChipSocket&) = delete;

    // Reads the file again; true when a chip was put in, taken out or changed for another.
    bool look();
    ChipModel* chip() { return chip_ ? &*chip_ : nullptr; }
    // The chip itself, for a holder that keeps its own (the box engine); nullopt: empty.
    std::optional<ChipModel> take_chip();

private:
    std::optional<ChipType> in_socket() const;
    void put_in(std::optional<ChipType> type);

    const BoxOptions options_;
    std::optional<Duration> write_cycle_;
    std::optional<ChipType> type_;  // in the socket since the last look
    std::optional<ChipImage> image_;
    std::optional<ChipModel> chip_;
};

}  // namespace cobaltine::sim
