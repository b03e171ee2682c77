#pragma once
// A board on a USB serial bridge (an Arduino Uno or Nano) as its driver shows it, in place
// of the system's tty: CTS on, DSR, RI and DCD off. The driver raises DTR and RTS on the
// first open of the device and, with hang-up on close, drops them on the last close; the
// link drops them itself when it closes. Each rise of DTR resets the board: for a second
// the bootloader runs and what is sent is lost, then the firmware (the built-in box) answers.
// Every edge of DTR is kept with its time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/clock.hpp"
#include "services/tty_opener.hpp"
#include "sim/sim_box.hpp"

namespace cobaltine::testing {

inline constexpr Duration board_start_time = std::chrono::seconds(1);

struct DtrEdge {
    Instant at;
    bool rise;
};

class UsbBridgeBoard {
public:
    UsbBridgeBoard(std::string_view box_options, Clock& clock) : clock_(clock), box_(box_options, clock) {}

    // A stand-in for the system's way to the device, for the port map.
    std::unique_ptr<TtyOpener> opener();

    const std::vector<DtrEdge>& dtr_edges() const { return edges_; }
    int resets() const;
    bool dtr() const { return dtr_; }
    int open_descriptors() const { return opens_; }
    sim::SimBox& box() { return box_; }

private:
    class Opener;
    class Lines;
    class Link;
    void first_open();
    void closed();
    void set_dtr(bool on);
    bool starting() const { return clock_.now() < answering_from_; }

    Clock& clock_;
    sim::SimBox box_;
    int opens_ = 0;
    bool dtr_ = false;
    bool link_open_ = false;
    Instant answering_from_{Instant::min()};
    std::vector<DtrEdge> edges_;
};

}  // namespace cobaltine::testing
